#include "exports/spice.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "exports/describe.h"
#include "numeric/rule.h"

namespace nk {
namespace {

using exports::format;

// A value as an engineer writes it in a deck: the shortest decimal that reads back to the same
// value (the single-precision value of a stored element, the double of a derived one such as a
// loss R0*L), with the SPICE scale factor of its thousands (330n, 4.7u, 1.2meg; note that SPICE
// reads "m" as milli and "meg" as mega), an exponent beyond femto and tera.
template <typename T>
std::string scaled(T x) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  if (ec != std::errc{}) return format("%.17g", static_cast<double>(x));
  const std::string_view t(text, static_cast<std::size_t>(end - text));
  const std::size_t e_at = t.find('e');
  const int exponent = std::atoi(std::string(t.substr(e_at + 1)).c_str());
  std::string sign, digits;
  for (const char c : t.substr(0, e_at)) {
    if (c == '-') sign = "-";
    if (c >= '0' && c <= '9') digits += c;
  }
  // The digits d1 d2 ... stand for d1.d2... * 10^exponent; the scale takes the thousands.
  const int thousands = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  static constexpr const char* scales[] = {"f", "p", "n", "u", "m", "", "k", "meg", "g", "t"};
  if (thousands < -5 || thousands > 4) return std::string(t);
  const int whole = exponent - 3 * thousands + 1;  // digits before the point: 1 to 3
  while (static_cast<int>(digits.size()) < whole) digits += '0';
  std::string out = sign + digits.substr(0, static_cast<std::size_t>(whole));
  if (digits.size() > static_cast<std::size_t>(whole)) out += "." + digits.substr(static_cast<std::size_t>(whole));
  return out + scales[thousands + 5];
}
std::string value(float x) { return scaled(x); }
std::string value(double x) { return scaled(x); }

class Deck {
 public:
  void comment(std::string_view text) {
    text_ += "* ";
    text_ += text;
    text_ += '\n';
  }
  template <typename T>
  void element(std::string_view name, std::string_view from, std::string_view to, T x) {
    line(std::string(name) + ' ' + std::string(from) + ' ' + std::string(to) + ' ' + value(x));
  }
  void line(std::string_view text) {
    text_ += text;
    text_ += '\n';
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Shunt branch n at `node`: Cn in series with Ln and its loss RLn = R0*Ln, to ground. A branch
// without capacitance is absent; an absent inductance takes its loss with it.
void shunt_branch(Deck& deck, int n, std::string_view node, float C, float L, double R0) {
  const std::string N = std::to_string(n);
  if (C == 0.0f) {
    deck.comment("shunt branch " + N + ": no capacitance, the branch is absent");
    return;
  }
  deck.comment("shunt branch " + N + ": C" + N + " in series with L" + N + " and its loss RL" + N + " = R0*L" + N);
  if (L == 0.0f) {
    deck.element("C" + N, node, "0", C);
    return;
  }
  const double RL = R0 * static_cast<double>(L);
  const std::string top = "s" + N + "c", middle = "s" + N + "l";
  deck.element("C" + N, node, top, C);
  if (RL == 0.0) {
    deck.element("L" + N, top, "0", L);
    return;
  }
  deck.element("L" + N, top, middle, L);
  deck.element("RL" + N, middle, "0", RL);
}

// Arm n from `from` to `to`: Ln in series with its loss RLn, shunted by Cn. An arm without
// inductance and loss is a through connection (a 0 V source), whatever Cn is.
void series_arm(Deck& deck, int n, std::string_view from, std::string_view to, float L, float RL, float C) {
  const std::string N = std::to_string(n);
  if (L == 0.0f && RL == 0.0f) {
    deck.comment("arm " + N + ": no inductance and no loss, a through connection");
    deck.line("VT" + N + ' ' + std::string(from) + ' ' + std::string(to) + " DC 0");
    return;
  }
  deck.comment("arm " + N + ": L" + N + " in series with its loss RL" + N + ", C" + N + " across the pair");
  if (L == 0.0f) {
    deck.element("RL" + N, from, to, RL);
  } else if (RL == 0.0f) {
    deck.element("L" + N, from, to, L);
  } else {
    const std::string middle = "a" + N + "l";
    deck.element("L" + N, from, middle, L);
    deck.element("RL" + N, middle, to, RL);
  }
  if (C != 0.0f) deck.element("C" + N, from, to, C);
}

// The ladder from node 1 (`in`) to the end of arm 6 (`out`), nodes n3 and n5 between.
void ladder(Deck& deck, const ElementSet& e, double R0, std::string_view in, std::string_view out) {
  shunt_branch(deck, 1, in, e.C1, e.L1, R0);
  series_arm(deck, 2, in, "n3", e.L2, e.RL2, e.C2);
  shunt_branch(deck, 3, "n3", e.C3, e.L3, R0);
  series_arm(deck, 4, "n3", "n5", e.L4, e.RL4, e.C4);
  shunt_branch(deck, 5, "n5", e.C5, e.L5, R0);
  series_arm(deck, 6, "n5", out, e.L6, e.RL6, e.C6);
}

// What every deck says first: the design, its data set, which circuit it holds, its figures.
void header(Deck& deck, const Design& design, const ElementSet& e, std::string_view circuit) {
  deck.comment("Output matching filter, " + exports::design_title(design));
  for (const std::string& l : exports::data_set_lines(design.data)) deck.comment(l);
  deck.comment("circuit: " + std::string(circuit));
  deck.comment(format("KPD = %.6g at F1; loss resistance per henry R0 = %.9g ohm/H",
                      static_cast<double>(exports::circuit_efficiency(design, e)), static_cast<double>(design.R0)));
}

}  // namespace

bool spice_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

std::string spice_subcircuit(const Design& design, const ElementSet& e, std::string_view name,
                             std::string_view circuit) {
  Deck deck;
  header(deck, design, e, circuit);
  deck.comment("The ladder alone, for .include in a deck of your own: in = node 1, where the generator and its");
  deck.comment("admittance YG connect (outside); out = the end of arm 6, where the load RH connects; 0 is ground");
  deck.line(".subckt " + std::string(name) + " in out");
  ladder(deck, e, design.R0, "in", "out");
  deck.line(".ends " + std::string(name));
  return deck.take();
}

std::string spice_deck(const Design& design, const ElementSet& e, std::string_view circuit) {
  const DataSet& d = design.data;
  Deck deck;
  header(deck, design, e, circuit);
  deck.comment("Nodes: in = node 1 (the generator), n3 and n5 = nodes 3 and 5, load = the end of arm 6 (across RH)");
  deck.line("");

  deck.comment("the generator: 1 A into node 1, with its output admittance YG");
  deck.line("IG 0 in DC 0 AC 1");
  if (d.YG.re != 0.0f) deck.element("RG", "in", "0", 1.0 / static_cast<double>(d.YG.re));
  if (d.YG.im != 0.0f) {
    // The susceptance of YG at the design frequency, as the design takes it (W1 = 6.28318*F1).
    const double B = d.YG.im, W1 = design.W1 != 0.0f ? design.W1 : store(static_cast<ext>(two_pi) * d.F1).value();
    deck.comment("YG has the susceptance Im(YG) at every frequency, which no SPICE element has: the element below");
    deck.comment("has it at F1 only, so away from F1 this response differs from the design's");
    if (B > 0)
      deck.element("CG", "in", "0", B / W1);
    else
      deck.element("LG", "in", "0", -1.0 / (B * W1));
  }

  ladder(deck, e, design.R0, "in", "load");

  deck.comment("the load RH; the 0 V source VIH in series with it carries the load current");
  deck.element("RH", "load", "ih", d.RH);
  deck.line("VIH ih 0 DC 0");
  deck.line("");

  const double F1 = d.F1;
  deck.comment("V(in) is ZO1 in parallel with YG, I(VIH) is KI. First at F1 and at each harmonic 2*F1 to 9*F1,");
  deck.comment("one point each, with db(i(vih)) = 20 log10 |KI|: the suppression of harmonic n relative to the");
  deck.comment("fundamental is db at F1 minus db at n*F1. Then the response from 0.5*F1 to 10*F1, 100 points a decade.");
  deck.line(".control");
  deck.line("set numdgt=9");
  for (int n = 1; n <= 9; ++n) {
    const std::string f = value(n * F1);
    deck.line("ac lin 1 " + f + ' ' + f);
    deck.line(n == 1 ? "echo \"at F1\"" : "echo \"at " + std::to_string(n) + "*F1\"");
    deck.line("print v(in) i(vih) db(i(vih))");
  }
  deck.line(".endc");
  deck.line(".ac dec 100 " + value(0.5 * F1) + ' ' + value(10 * F1));
  deck.line(".print ac v(in) i(vih)");
  deck.line(".end");
  return deck.take();
}

}  // namespace nk
