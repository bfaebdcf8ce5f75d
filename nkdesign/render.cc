#include "nkdesign/render.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "parts/render.h"
#include "units/si.h"

namespace nk::nkdesign {
namespace {

using Result = DesignOutcome::Result;

const char* step_name(PathStep step) {
  switch (step) {
    case PathStep::free:
      return "free";
    case PathStep::kept:
      return "kept";
    case PathStep::third:
      return "third";
  }
  return "";
}

bool computed_W1(const Design& d) { return d.path_length > 0; }
bool computed_kept(const Design& d) { return d.took(PathStep::kept) || d.took(PathStep::third); }

// The swept values; their texts are those of the data set's own values in the line (kept in
// `repeated` when given: the slots of the data set are in the order of Slot).
void write_sweep(json::Writer& w, const Report& r, RepeatedNumbers* repeated);

// The member "input" as one text.
void write_match(json::Writer& w, const InputMatch& m) {
  using W = json::Writer;
  w.text(4 * W::number_room + 64, [&m](char* p) {
    p = W::put(W::put(p, "\"input\":{\"gamma\":["), m.gamma.real());
    p = W::put(W::put(p, ","), m.gamma.imag());
    p = W::put(W::put(p, "],\"return_loss_dB\":"), m.return_loss_dB);
    p = W::put(W::put(p, ",\"VSWR\":"), m.VSWR);
    return W::put(p, "}");
  });
}

// A float value in CSV: the shortest exact decimal, empty when not finite.
void csv_number(std::string& out, float x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}
void csv_number(std::string& out, double x) {
  out += ',';
  if (!std::isfinite(x)) return;
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::string figure(double x) {
  if (!std::isfinite(x)) return "undefined";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%#.3g", x);
  std::string out = buffer;
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string complex_si(Complex z, std::string_view unit) {
  if (!std::isfinite(z.re) || !std::isfinite(z.im)) return "undefined";
  std::string out = format_si(z.re, unit);
  out += z.im < 0 ? " - j" : " + j";
  out += format_si(std::fabs(z.im), unit);
  return out;
}

void pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  // The width counts characters, not bytes (µ and Ω are two bytes each).
  std::size_t shown = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++shown;
  if (shown < width) out.append(width - shown, ' ');
}

// A section of parts/ under the report's two-space indent.
std::string indented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out += "  " + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string describe_path(const Design& d) {
  std::string out;
  for (std::int32_t i = 0; i < d.path_length; ++i) {
    if (i > 0) out += " → ";
    switch (d.path[static_cast<std::size_t>(i)]) {
      case PathStep::free:
        out += "C1 free";
        break;
      case PathStep::kept:
        out += "C1 kept at C1D";
        break;
      case PathStep::third:
        out += "third order";
        break;
    }
  }
  return out;
}

void text_data(std::string& out, const DataSet& d) {
  out += "  Data: F1 " + format_si(d.F1, "Hz") + ", Q " + figure(d.Q) + ", C1D " + format_si(d.C1D, "F") + ", RT " +
         format_si(d.RT, "Ω") + ", RH " + format_si(d.RH, "Ω") + ", KI2D " + figure(d.KI2D) + ", A " + figure(d.A) +
         ", B " + figure(d.B) + ", YG " + complex_si(d.YG, "S") + "\n";
  out += "        L1 " + format_si(d.L1, "H") + ", L3 " + format_si(d.L3, "H") + ", L5 " + format_si(d.L5, "H") +
         ", C2 " + format_si(d.C2, "F") + ", C4 " + format_si(d.C4, "F") + ", C6 " + format_si(d.C6, "F") + "\n";
}

void text_circuit(std::string& out, const ElementSet& e, int order) {
  out += "  Circuit (generator to load):\n";
  out += "    shunt 1: C1 " + format_si(e.C1, "F") + " in series with L1 " + format_si(e.L1, "H") + "\n";
  out += "    arm 2:   L2 " + format_si(e.L2, "H") + " with RL2 " + format_si(e.RL2, "Ω") + ", across it C2 " +
         format_si(e.C2, "F") + "\n";
  if (order < 3) return;
  out += "    shunt 3: C3 " + format_si(e.C3, "F") + " in series with L3 " + format_si(e.L3, "H") + "\n";
  if (e.L4 != 0.0f)
    out += "    arm 4:   L4 " + format_si(e.L4, "H") + " with RL4 " + format_si(e.RL4, "Ω") + ", across it C4 " +
           format_si(e.C4, "F") + "\n";
  if (e.C5 != 0.0f)
    out += "    shunt 5: C5 " + format_si(e.C5, "F") + " in series with L5 " + format_si(e.L5, "H") + "\n";
  if (e.L6 != 0.0f)
    out += "    arm 6:   L6 " + format_si(e.L6, "H") + " with RL6 " + format_si(e.RL6, "Ω") + ", across it C6 " +
           format_si(e.C6, "F") + "\n";
}

void text_stress(std::string& out, const Stress& s) {
  out += "  Stress at " + format_si(s.P, "W") + " into RH, at F1: the network takes " + format_si(s.P_in, "W") +
         "; efficiency with every loss " + figure(s.efficiency) + " (KPD " + figure(s.KPD) +
         " leaves out the losses of the shunt branches)\n";
  std::string line;
  for (int n = 1; n <= 6; ++n)
    if (const auto& v = s.V_C[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(capacitor_name(n)) + " " + format_si(*v, "V");
  if (!line.empty()) out += "    RMS voltage: " + line + "\n";
  line.clear();
  for (int n = 1; n <= 6; ++n)
    if (const auto& i = s.I_L[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(inductor_name(n)) + " " + format_si(*i, "A");
  if (!line.empty()) out += "    RMS current: " + line + "\n";
  line.clear();
  for (int n = 1; n <= 6; ++n)
    if (const auto& p = s.P_loss[static_cast<std::size_t>(n - 1)])
      line += std::string(line.empty() ? "" : ", ") + std::string(loss_name(n)) + " " + format_si(*p, "W");
  if (!line.empty()) out += "    power lost: " + line + "\n";
}

}  // namespace

static_assert(RepeatedNumbers::W1 - RepeatedNumbers::table == table_rows);
static_assert(RepeatedNumbers::table - RepeatedNumbers::data == slot_count);

char* RepeatedNumbers::put(char* p, std::size_t slot, float x) {
  Text& t = texts_[slot];
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (t.size != 0 && t.bits == bits) {
    std::memcpy(p, t.chars, sizeof t.chars);  // the room covers it
    return p + t.size;
  }
  char* end = json::Writer::put(p, x);
  t.bits = bits;
  t.size = static_cast<std::uint32_t>(end - p);
  std::memcpy(t.chars, p, t.size);
  return end;
}

namespace {

// A float of a fixed text: kept in `repeated` when given.
char* put_float(char* p, float x, RepeatedNumbers* repeated, std::size_t slot) {
  return repeated != nullptr ? repeated->put(p, slot, x) : json::Writer::put(p, x);
}

}  // namespace

namespace {

void write_sweep(json::Writer& w, const Report& r, RepeatedNumbers* repeated) {
  using W = json::Writer;
  w.key("sweep").begin_object();
  for (const SweepValue& s : r.sweep) {
    const std::string_view name = slot_name(s.slot);  // no char in it needs an escape
    w.text(name.size() + 4 + W::number_room, [&](char* p) {
      *p++ = '"';
      std::memcpy(p, name.data(), name.size());
      p += name.size();
      p = W::put(p, "\":");
      return put_float(p, s.value, repeated, RepeatedNumbers::data + static_cast<std::size_t>(s.slot));
    });
  }
  w.end_object();
}

}  // namespace

void write_data(json::Writer& w, const DataSet& d, RepeatedNumbers* repeated) {
  // One text: the keys and brackets as literals around the numbers.
  using W = json::Writer;
  w.text(17 * W::number_room + 128, [&d, repeated](char* p) {
    std::size_t slot = RepeatedNumbers::data;
    auto number = [&](char* at, float x) { return put_float(at, x, repeated, slot++); };
    p = number(W::put(p, "{\"F1\":"), d.F1);
    p = number(W::put(p, ",\"Q\":"), d.Q);
    p = number(W::put(p, ",\"C1D\":"), d.C1D);
    p = number(W::put(p, ",\"RT\":"), d.RT);
    p = number(W::put(p, ",\"RH\":"), d.RH);
    p = number(W::put(p, ",\"KI2D\":"), d.KI2D);
    p = number(W::put(p, ",\"A\":"), d.A);
    p = number(W::put(p, ",\"B\":"), d.B);
    p = number(W::put(p, ",\"YG\":["), d.YG.re);
    p = number(W::put(p, ","), d.YG.im);
    p = number(W::put(p, "],\"L1\":"), d.L1);
    p = number(W::put(p, ",\"L3\":"), d.L3);
    p = number(W::put(p, ",\"L5\":"), d.L5);
    p = number(W::put(p, ",\"C2\":"), d.C2);
    p = number(W::put(p, ",\"C4\":"), d.C4);
    p = number(W::put(p, ",\"C6\":"), d.C6);
    return W::put(p, "}");
  });
}

namespace {

// The floats of a line that are not kept from the line before (the head's, the elements',
// KPD and the table's), their digits found together by one json::shortest_digits, then
// written in the order they were added.
class LineDigits {
 public:
  static constexpr std::size_t head_max = 16;  // the checks' MKI, last_MKI, SD, RH2S, L2S
  static constexpr std::size_t capacity = head_max + 15 + 1 + 4 * table_rows;

  void add(float x) { values_[size_++] = x; }
  // The elements other than zero (a zero's text needs no digits).
  void add(const ElementSet& e) {
    float values[15];
    std::memcpy(values, &e, sizeof e);
    for (const float x : values)
      if (x != 0.0f) values_[size_++] = x;
  }
  void find() { json::shortest_digits(values_, size_, digits_); }
  // The next float's text at p.
  [[gnu::always_inline]] char* put(char* p) {
    const std::size_t i = next_++;
    return json::Writer::put(p, values_[i], digits_[i]);
  }
  // An element's text at p: the next float's unless x is zero.
  char* put_element(char* p, float x) { return x != 0.0f ? put(p) : json::Writer::put(p, x); }

 private:
  static_assert(sizeof(ElementSet) == 15 * sizeof(float));
  float values_[capacity];
  json::FloatDigits digits_[capacity];
  std::size_t size_ = 0, next_ = 0;
};

// The head of a line of a design that is not in error (status, order, variant, path, checks,
// reason, W1, R0, SD, RH2S, L2S) goes as one text unless a quantity's name is in it (a fault).
bool plain_head(const Design& d) {
  if (d.outcome.result == Result::fault) return false;
  if (d.outcome.evaluations.size() + 4 > LineDigits::head_max) return false;
  for (const Evaluation& e : d.outcome.evaluations)
    if (e.kind != Evaluation::Kind::check || e.fault != nullptr) return false;
  return true;
}

char* put_int(char* p, std::int32_t x) { return std::to_chars(p, p + 12, x).ptr; }

// The floats of write_head, in its order.
void add_head(LineDigits& line, const Design& d) {
  const DesignOutcome& o = d.outcome;
  for (const Evaluation& e : o.evaluations) line.add(e.MKI);
  if (o.result == Result::ki2_not_met) line.add(o.last_MKI);
  if (d.took(PathStep::free)) line.add(d.SD);
  if (computed_kept(d)) {
    line.add(d.RH2S);
    line.add(d.L2S);
  }
}

void write_head(json::Writer& w, const Report& r, RepeatedNumbers* repeated, LineDigits& line) {
  using W = json::Writer;
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  const bool accepted = r.accepted();
  w.text(400 + 64 * o.evaluations.size(), [&](char* p) {
    p = W::put(p, "\"status\":");
    p = accepted ? W::put(p, "\"accepted\"") : W::put(p, "\"infeasible\"");
    p = put_int(W::put(p, ",\"order\":"), d.order());
    p = W::put(p, ",\"variant\":");
    p = accepted ? put_int(p, o.variant) : W::put(p, "null");
    p = W::put(p, ",\"path\":[");
    for (std::int32_t i = 0; i < d.path_length; ++i) {
      if (i > 0) *p++ = ',';
      *p++ = '"';
      const std::string_view step = step_name(d.path[static_cast<std::size_t>(i)]);
      std::memcpy(p, step.data(), step.size());
      p += step.size();
      *p++ = '"';
    }
    p = W::put(p, "],\"checks\":[");
    bool first = true;
    for (const Evaluation& e : o.evaluations) {
      if (!first) *p++ = ',';
      first = false;
      p = put_int(W::put(p, "{\"variant\":"), e.variant);
      p = line.put(W::put(p, ",\"MKI\":"));
      *p++ = '}';
    }
    p = W::put(p, "],\"reason\":");
    if (o.result == Result::ki2_not_met)
      p = W::put(line.put(W::put(p, "{\"kind\":\"ki2\",\"MKI\":")), "}");
    else
      p = W::put(p, "null");
    if (computed_W1(d)) {
      p = put_float(W::put(p, ",\"W1\":"), d.W1, repeated, RepeatedNumbers::W1);
      p = put_float(W::put(p, ",\"R0\":"), d.R0, repeated, RepeatedNumbers::R0);
    } else {
      p = W::put(p, ",\"W1\":null,\"R0\":null");
    }
    p = d.took(PathStep::free) ? line.put(W::put(p, ",\"SD\":")) : W::put(p, ",\"SD\":null");
    if (computed_kept(d))
      p = line.put(W::put(line.put(W::put(p, ",\"RH2S\":")), ",\"L2S\":"));
    else
      p = W::put(p, ",\"RH2S\":null,\"L2S\":null");
    return p;
  });
}

}  // namespace

void render_json(const Report& r, const Options& options, std::string& out, RepeatedNumbers* repeated) {
  json::Writer w(out);
  w.begin_object();
  w.member("index", static_cast<std::int64_t>(r.index));
  w.key("data");
  if (r.unread)
    w.null();
  else
    write_data(w, r.data, repeated);
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  const bool error = !r.error.empty();
  const bool accepted = r.accepted();
  if (error) {
    w.member("status", "error");
    for (const char* name : {"order", "variant", "path", "checks"}) w.key(name).null();
    w.key("reason").begin_object().member("kind", "error").member("message", r.error).end_object();
    for (const char* name : {"W1", "R0", "SD", "RH2S", "L2S", "elements", "KPD", "table", "input"}) w.key(name).null();
    if (options.grid) w.key("grid").null();
    if (options.power) w.key("stress").null();
    if (options.standard_values()) w.key("standard").null();
    if (options.tolerance) w.key("tolerance").null();
    // A data set that could not be read stands for all its points in one line: no one point's
    // values apply to it.
    if (!options.sweeps.empty()) {
      if (r.unread)
        w.key("sweep").null();
      else
        write_sweep(w, r, repeated);
    }
    w.key("warnings").begin_array().end_array();
    w.end_object();
    out += '\n';
    return;
  }
  // The digits of the line's floats, found together when the head is written as one text.
  LineDigits line;
  const bool plain = plain_head(d);
  if (plain) add_head(line, d);
  if (accepted) {
    line.add(o.elements);
    line.add(o.KPD);
    for (const TableRow& row : o.table) {
      line.add(row.ladder.ZO1.re);
      line.add(row.ladder.ZO1.im);
      line.add(row.ladder.MKI);
      line.add(row.FAZA);
    }
  }
  line.find();
  if (plain) {
    write_head(w, r, repeated, line);
  } else {
    w.member("status", accepted ? "accepted" : "infeasible");
    w.member("order", d.order());
    if (accepted)
      w.member("variant", o.variant);
    else
      w.key("variant").null();
    w.key("path").begin_array();
    for (std::int32_t i = 0; i < d.path_length; ++i) w.value(step_name(d.path[static_cast<std::size_t>(i)]));
    w.end_array();
    w.key("checks").begin_array();
    for (const Evaluation& e : o.evaluations) {
      w.begin_object().member("variant", e.variant);
      if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
        w.member("MKI", e.MKI);
      else
        w.member("fault", e.fault);
      w.end_object();
    }
    w.end_array();
    w.key("reason");
    switch (o.result) {
      case Result::accepted:
        w.null();
        break;
      case Result::ki2_not_met:
        w.begin_object().member("kind", "ki2").member("MKI", o.last_MKI).end_object();
        break;
      case Result::fault:
        w.begin_object().member("kind", "fault").member("quantity", o.fault).end_object();
        break;
    }
    if (computed_W1(d))
      w.member("W1", d.W1).member("R0", d.R0);
    else
      w.key("W1").null().key("R0").null();
    if (d.took(PathStep::free))
      w.member("SD", d.SD);
    else
      w.key("SD").null();
    if (computed_kept(d))
      w.member("RH2S", d.RH2S).member("L2S", d.L2S);
    else
      w.key("RH2S").null().key("L2S").null();
  }
  if (accepted) {
    using W = json::Writer;
    // The elements (their values in `line`, in the same order) and KPD as one text.
    w.text(parts::elements_room + W::number_room + 32, [&](char* p) {
      p = parts::put_elements(W::put(p, "\"elements\":"), o.elements,
                              [&line](char* at, float x) { return line.put_element(at, x); });
      return line.put(W::put(p, ",\"KPD\":"));
    });
    w.key("table").begin_array();
    // A row as one text (the frequencies' texts are mostly kept from the line before).
    for (std::size_t i = 0; i < o.table.size(); ++i) {
      w.text(5 * W::number_room + 40, [&, i](char* p) {
        p = put_float(W::put(p, "{\"F\":"), o.table[i].F, repeated, RepeatedNumbers::table + i);
        p = line.put(W::put(p, ",\"ZO1\":["));
        p = line.put(W::put(p, ","));
        p = line.put(W::put(p, "],\"MKI\":"));
        p = line.put(W::put(p, ",\"FAZA\":"));
        return W::put(p, "}");
      });
    }
    w.end_array();
    write_match(w, r.input);
  } else {
    for (const char* name : {"elements", "KPD", "table", "input"}) w.key(name).null();
  }
  if (options.grid) {
    if (accepted) {
      w.key("grid").begin_array();
      for (const GridRow& g : r.grid) {
        w.begin_object().member("F", g.F);
        w.member("ZO1", g.ladder.ZO1.re, g.ladder.ZO1.im);
        w.member("MKI", g.ladder.MKI).member("MKI_dB", g.MKI_dB);
        w.member("return_loss_dB", g.input.return_loss_dB).member("VSWR", g.input.VSWR).member("FAZA", g.FAZA);
        w.end_object();
      }
      w.end_array();
    } else {
      w.key("grid").null();
    }
  }
  if (options.power) {
    w.key("stress");
    if (r.stress)
      write_stress_json(w, *r.stress);
    else
      w.null();
  }
  if (options.standard_values()) {
    w.key("standard");
    if (r.standard)
      parts::write_standard(w, *r.standard);
    else
      w.null();
  }
  if (options.tolerance) {
    w.key("tolerance");
    if (r.tolerance)
      parts::write_tolerance(w, *r.tolerance);
    else
      w.null();
  }
  if (!options.sweeps.empty()) write_sweep(w, r, repeated);
  w.key("warnings").begin_array();
  for (const std::string& warning : r.warnings) w.value(warning);
  w.end_array();
  w.end_object();
  out += '\n';
}

void render_text(const Report& r, const Options& options, std::string& out) {
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  out += "Data set " + std::to_string(r.index);
  if (r.line > 0) out += " (line " + std::to_string(r.line) + ")";
  if (!r.sweep.empty()) {
    out += ", sweep";
    for (const SweepValue& s : r.sweep) {
      const std::string_view unit = slot_unit(s.slot);
      out += " " + std::string(slot_name(s.slot)) + " " + (unit.empty() ? figure(s.value) : format_si(s.value, unit));
    }
  }
  if (!r.error.empty()) {
    out += ": error: " + r.error + "\n\n";
    return;
  }
  out += ": ";
  switch (o.result) {
    case Result::accepted:
      out += d.order() == 2 ? "accepted, second order\n"
                            : "accepted, third order, variant " + std::to_string(o.variant) + "\n";
      break;
    case Result::ki2_not_met:
      out += "cannot be met: MKI " + figure(o.last_MKI) + " at 2·F1 with the last variant is above KI2D " +
             figure(r.data.KI2D) + "\n";
      break;
    case Result::fault:
      out += "cannot be met: the value " + std::string(o.fault == nullptr ? "?" : o.fault) + " is not defined\n";
      break;
  }
  text_data(out, r.data);
  out += "  Path: " + describe_path(d) + "\n";
  if (!o.evaluations.empty()) {
    out += "  Checks at 2·F1:";
    for (const Evaluation& e : o.evaluations) {
      out += " variant " + std::to_string(e.variant) + " ";
      if (e.kind == Evaluation::Kind::check && e.fault == nullptr)
        out += "MKI " + figure(e.MKI) + ";";
      else
        out += std::string(e.fault) + " not defined;";
    }
    out.back() = '\n';
  }
  if (!r.accepted()) {
    out += "\n";
    return;
  }
  text_circuit(out, o.elements, d.order());
  out += "  KPD " + figure(o.KPD) + " (the losses of the shunt branches are not counted in it)\n";
  out += "  Input at F1 against RT: ZO1 " + complex_si(o.at_W1.ZO1, "Ω") + ", return loss " +
         (std::isinf(r.input.return_loss_dB) ? std::string("infinite") : figure(r.input.return_loss_dB) + " dB") +
         ", VSWR " + figure(r.input.VSWR) + "\n";
  if (r.stress) text_stress(out, *r.stress);
  if (r.standard) out += indented(parts::standard_text(*r.standard));
  if (r.tolerance) out += indented(parts::tolerance_text(*r.tolerance));
  for (const std::string& w : r.warnings) out += "  Warning: " + w + "\n";
  out += "  ";
  pad(out, "F", 12);
  pad(out, "ReZO1", 12);
  pad(out, "ImZO1", 12);
  pad(out, "MKI", 11);
  out += "FAZA\n";
  for (const TableRow& row : o.table) {
    out += "  ";
    pad(out, format_si(row.F, "Hz"), 12);
    pad(out, format_si(row.ladder.ZO1.re, "Ω"), 12);
    pad(out, format_si(row.ladder.ZO1.im, "Ω"), 12);
    pad(out, figure(row.ladder.MKI), 11);
    out += figure(row.FAZA) + "\n";
  }
  if (options.grid) {
    out += "  Grid:\n  ";
    pad(out, "F", 12);
    pad(out, "ReZO1", 12);
    pad(out, "ImZO1", 12);
    pad(out, "MKI", 11);
    pad(out, "MKI dB", 10);
    pad(out, "RL dB", 10);
    pad(out, "VSWR", 10);
    out += "FAZA\n";
    for (const GridRow& g : r.grid) {
      out += "  ";
      pad(out, format_si(g.F, "Hz"), 12);
      pad(out, format_si(g.ladder.ZO1.re, "Ω"), 12);
      pad(out, format_si(g.ladder.ZO1.im, "Ω"), 12);
      pad(out, figure(g.ladder.MKI), 11);
      pad(out, figure(g.MKI_dB), 10);
      pad(out, std::isinf(g.input.return_loss_dB) ? "infinite" : figure(g.input.return_loss_dB), 10);
      pad(out, figure(g.input.VSWR), 10);
      out += figure(g.FAZA) + "\n";
    }
  }
  out += "\n";
}

std::string csv_header(const Options& options) {
  std::string out = "index";
  for (const Sweep& s : options.sweeps) out += "," + std::string(slot_name(s.slot));
  out += ",variant,F,ReZO1,ImZO1,MKI,FAZA";
  if (options.grid) out += ",MKI_dB,return_loss_dB,VSWR";
  return out + "\n";
}

void render_csv(const Report& r, const Options& options, std::string& out) {
  if (!r.accepted()) return;
  std::string lead = std::to_string(r.index);
  for (const SweepValue& s : r.sweep) csv_number(lead, s.value);
  lead += "," + std::to_string(r.design.outcome.variant);
  if (options.grid) {
    for (const GridRow& g : r.grid) {
      out += lead;
      csv_number(out, g.F);
      csv_number(out, g.ladder.ZO1.re);
      csv_number(out, g.ladder.ZO1.im);
      csv_number(out, g.ladder.MKI);
      csv_number(out, g.FAZA);
      csv_number(out, g.MKI_dB);
      csv_number(out, g.input.return_loss_dB);
      csv_number(out, g.input.VSWR);
      out += '\n';
    }
    return;
  }
  for (const TableRow& row : r.design.outcome.table) {
    out += lead;
    csv_number(out, row.F);
    csv_number(out, row.ladder.ZO1.re);
    csv_number(out, row.ladder.ZO1.im);
    csv_number(out, row.ladder.MKI);
    csv_number(out, row.FAZA);
    out += '\n';
  }
}

void render(const Report& r, const Options& options, std::string& out, RepeatedNumbers* repeated) {
  switch (options.format) {
    case Format::text:
      render_text(r, options, out);
      break;
    case Format::json:
      render_json(r, options, out, repeated);
      break;
    case Format::csv:
      render_csv(r, options, out);
      break;
  }
}

}  // namespace nk::nkdesign
