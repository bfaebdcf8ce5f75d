// The report as one JSON object on a line.
#include "nkdesign/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <optional>
#include <string_view>

#include "parts/render.h"
#include "rf/network.h"

namespace nk::nkdesign {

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

using Result = DesignOutcome::Result;


bool computed_W1(const Design& d) { return d.path_length > 0; }
bool computed_kept(const Design& d) { return d.took(PathStep::kept) || d.took(PathStep::third); }

// A check that gave an MKI (the others name the quantity that is not defined).
bool has_MKI(const Evaluation& e) { return e.kind == Evaluation::Kind::check && e.fault == nullptr; }

// The member "input" as one text: the match at F1 against RT, and the transmission S21 at F1
// with the insertion loss, -20 log10 |S21|.
void write_match(json::Writer& w, const InputMatch& m, std::complex<double> S21) {
  using W = json::Writer;
  w.text(7 * W::number_room + 96, [&m, S21](char* p) {
    p = W::put(W::put(p, "\"input\":{\"gamma\":["), m.gamma.real());
    p = W::put(W::put(p, ","), m.gamma.imag());
    p = W::put(W::put(p, "],\"return_loss_dB\":"), m.return_loss_dB);
    p = W::put(W::put(p, ",\"VSWR\":"), m.VSWR);
    p = W::put(W::put(p, ",\"S21\":["), S21.real());
    p = W::put(W::put(p, ","), S21.imag());
    p = W::put(W::put(p, "],\"insertion_loss_dB\":"), insertion_loss_dB(S21));
    return W::put(p, "}");
  });
}

// A float of a fixed text: kept in `repeated` when given.
char* put_float(char* p, float x, RepeatedNumbers* repeated, std::size_t slot) {
  return repeated != nullptr ? repeated->put(p, slot, x) : json::Writer::put(p, x);
}

// The swept values; their texts are those of the data set's own values in the line (kept in
// `repeated` when given: the slots of the data set are in the order of Slot).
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

void write_stress(json::Writer& w, const Stress& s, std::string_view circuit, const MismatchStress* mismatch) {
  using Names = std::string_view (*)(int);
  // One member per element present: {"C1": x, ...}.
  const auto group = [&w](std::string_view key, const PerElement<double>& values, Names name, bool peak = false) {
    w.key(key).begin_object();
    for (int n = 1; n <= 6; ++n)
      if (const std::optional<double>& x = values[static_cast<std::size_t>(n - 1)])
        w.member(name(n), peak ? peak_of(*x) : *x);
    w.end_object();
  };
  w.begin_object();
  w.member("P", s.P).member("P_in", s.P_in).member("efficiency", s.efficiency).member("KPD", s.KPD);
  group("V", s.V_C, capacitor_name);
  group("I", s.I_L, inductor_name);
  group("P_loss", s.P_loss, loss_name);
  w.member("circuit", circuit);
  group("V_peak", s.V_C, capacitor_name, true);
  group("I_C", s.I_C, capacitor_name);
  group("I_C_peak", s.I_C, capacitor_name, true);
  group("I_peak", s.I_L, inductor_name, true);
  group("V_L", s.V_L, inductor_name);
  group("V_L_peak", s.V_L, inductor_name, true);
  if (mismatch != nullptr) {
    const MismatchStress& m = *mismatch;
    const auto degrees = [](double phase) { return phase * (180 / std::numbers::pi); };
    // {"C1": {"rms": x, "peak": x, "phase_deg": x}, ...}; a power {"value": x, "phase_deg": x}.
    const auto worst = [&](std::string_view key, const PerElement<Worst>& values, Names name, bool power) {
      w.key(key).begin_object();
      for (int n = 1; n <= 6; ++n)
        if (const std::optional<Worst>& x = values[static_cast<std::size_t>(n - 1)]) {
          w.key(name(n)).begin_object();
          if (power)
            w.member("value", x->value);
          else
            w.member("rms", x->value).member("peak", peak_of(x->value));
          w.member("phase_deg", degrees(x->phase)).end_object();
        }
      w.end_object();
    };
    w.key("load_vswr").begin_object();
    w.member("VSWR", m.VSWR).member("gamma", m.gamma).member("P", m.P);
    worst("V", m.V_C, capacitor_name, false);
    worst("I_C", m.I_C, capacitor_name, false);
    worst("I", m.I_L, inductor_name, false);
    worst("V_L", m.V_L, inductor_name, false);
    worst("P_loss", m.P_loss, loss_name, true);
    w.key("P_in").begin_object().member("value", m.P_in.value).member("phase_deg", degrees(m.P_in.phase)).end_object();
    w.key("efficiency")
        .begin_object()
        .member("value", m.efficiency.value)
        .member("phase_deg", degrees(m.efficiency.phase))
        .end_object();
    w.end_object();
  }
  w.end_object();
}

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
  static constexpr std::size_t head_max = 16;  // the checks' MKI, last_MKI, SD, RH2S, L2S (head_floats)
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

// The floats of the head in the order write_head writes them: the checks' MKI, last_MKI, SD,
// RH2S and L2S, those that the design has.
// (The matched method's checks are written each from its values, and its reason has no MKI.)
template <typename Add>
void head_floats(const Design& d, Add&& add) {
  const DesignOutcome& o = d.outcome;
  const bool legacy = d.choices.method == Method::legacy;
  if (legacy)
    for (const Evaluation& e : o.evaluations)
      if (has_MKI(e)) add(e.MKI);
  if (legacy && o.result == Result::ki2_not_met) add(o.last_MKI);
  if (d.took(PathStep::free)) add(d.SD);
  if (computed_kept(d)) {
    add(d.RH2S);
    add(d.L2S);
  }
}

char* put_int(char* p, std::int32_t x) { return std::to_chars(p, p + 12, x).ptr; }

// The head of a line of a design that is not in error: status, order, variant and path as one
// text, each check as one, then reason, W1, R0, SD, RH2S and L2S as one. Its floats come from
// `line` when they are in it (`in_line`, added by head_floats), else each is written from its
// value: the same text.
void write_head(json::Writer& w, const Report& r, RepeatedNumbers* repeated, LineDigits& line, bool in_line) {
  using W = json::Writer;
  const Design& d = r.design;
  const DesignOutcome& o = d.outcome;
  const bool accepted = r.accepted();
  const auto number = [&](char* at, float x) { return in_line ? line.put(at) : W::put(at, x); };
  const auto name_room = [](const char* name) { return W::string_room(name == nullptr ? 4 : std::strlen(name)); };
  w.text(160, [&](char* p) {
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
    return W::put(p, "]");
  });
  w.key("checks").begin_array();
  const bool matched = d.choices.method == Method::matched;
  for (const Evaluation& e : o.evaluations) {
    if (matched) {
      write_matched_check(w, e);
      continue;
    }
    w.text(32 + W::number_room + name_room(e.fault), [&](char* p) {
      p = put_int(W::put(p, "{\"variant\":"), e.variant);
      p = has_MKI(e) ? number(W::put(p, ",\"MKI\":"), e.MKI) : W::put_string(W::put(p, ",\"fault\":"), e.fault);
      return W::put(p, "}");
    });
  }
  w.end_array();
  w.text(160 + 5 * W::number_room + name_room(o.fault), [&](char* p) {
    p = W::put(p, "\"reason\":");
    switch (o.result) {
      case Result::accepted:
        p = W::put(p, "null");
        break;
      case Result::ki2_not_met:
        // The matched method: every design was passed over, each check says why.
        if (matched)
          p = W::put(p, "{\"kind\":\"none_met\"}");
        else
          p = W::put(number(W::put(p, "{\"kind\":\"ki2\",\"MKI\":"), o.last_MKI), "}");
        break;
      case Result::fault:
        p = W::put(W::put_string(W::put(p, "{\"kind\":\"fault\",\"quantity\":"), o.fault), "}");
        break;
    }
    if (computed_W1(d)) {
      p = put_float(W::put(p, ",\"W1\":"), d.W1, repeated, RepeatedNumbers::W1);
      p = put_float(W::put(p, ",\"R0\":"), d.R0, repeated, RepeatedNumbers::R0);
    } else {
      p = W::put(p, ",\"W1\":null,\"R0\":null");
    }
    p = d.took(PathStep::free) ? number(W::put(p, ",\"SD\":"), d.SD) : W::put(p, ",\"SD\":null");
    if (computed_kept(d))
      p = number(W::put(number(W::put(p, ",\"RH2S\":"), d.RH2S), ",\"L2S\":"), d.L2S);
    else
      p = W::put(p, ",\"RH2S\":null,\"L2S\":null");
    return p;
  });
}

// The verdict as the value of the key "verdict": met or not, and each criterion with its figure,
// its limit and its margin, each criterion as one text of the line (MKI, the least element and
// KPD as the floats they are).
void write_verdict_json(json::Writer& w, const Verdict& v) {
  using W = json::Writer;
  w.begin_object().text(16,
                        [&v](char* p) { return v.meets ? W::put(p, "\"meets\":true") : W::put(p, "\"meets\":false"); });
  w.key("criteria").begin_array();
  // Each criterion as one text: its keys and numbers written in one go.
  for (const Criterion& c : v.criteria) {
    w.text(200 + 8 * W::number_room + 12 * c.failing.size(), [&c](char* p) {
      p = W::put(p, "{\"name\":\"");
      const std::string_view name = criterion_name(c.kind);
      p = std::copy(name.begin(), name.end(), p);
      p = c.met ? W::put(p, "\",\"met\":true") : W::put(p, "\",\"met\":false");
      switch (c.kind) {
        case Criterion::Kind::ki2d:
          p = W::put(W::put(p, ",\"MKI\":"), static_cast<float>(c.value));
          p = W::put(W::put(p, ",\"limit\":"), static_cast<float>(c.limit));
          p = W::put(W::put(p, ",\"margin_dB\":"), c.margin);
          break;
        case Criterion::Kind::harmonic: {
          p = W::put(p, ",\"n\":");
          *p++ = static_cast<char>('0' + c.n);  // 2 ... 9
          p = W::put(W::put(p, ",\"value_dB\":"), c.value);
          p = W::put(W::put(p, ",\"limit_dB\":"), c.limit);
          p = W::put(W::put(p, ",\"margin_dB\":"), c.margin);
          break;
        }
        case Criterion::Kind::match:
          p = W::put(W::put(p, ",\"VSWR\":"), c.value);
          p = W::put(W::put(p, ",\"limit\":"), c.limit);
          p = W::put(W::put(p, ",\"margin\":"), c.margin);
          break;
        case Criterion::Kind::band:
          p = W::put(W::put(p, ",\"low_Hz\":"), c.low);
          p = W::put(W::put(p, ",\"high_Hz\":"), c.high);
          p = W::put(W::put(p, ",\"VSWR\":"), c.value);
          p = W::put(W::put(p, ",\"F_Hz\":"), c.F);
          p = W::put(W::put(p, ",\"limit\":"), c.limit);
          p = W::put(W::put(p, ",\"margin\":"), c.margin);
          break;
        case Criterion::Kind::elements:
          p = W::put(W::put(p, ",\"least\":"), static_cast<float>(c.value));
          p = W::put(p, ",\"limit\":0,\"failing\":[");
          for (std::size_t k = 0; k < c.failing.size(); ++k) {
            if (k > 0) *p++ = ',';
            p = W::put_string(p, c.failing[k]);
          }
          p = W::put(p, "]");
          break;
        case Criterion::Kind::kpd:
          p = W::put(W::put(p, ",\"KPD\":"), static_cast<float>(c.value));
          p = W::put(W::put(p, ",\"limit\":"), c.limit);
          p = W::put(W::put(p, ",\"margin\":"), c.margin);
          break;
      }
      return W::put(p, "}");
    });
  }
  w.end_array().end_object();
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
    for (const char* name : {"W1", "R0", "SD", "RH2S", "L2S", "elements", "KPD", "table", "input", "verdict"})
      w.key(name).null();
    if (options.grid) w.key("grid").null();
    if (options.power) w.key("stress").null();
    if (options.standard_values()) w.key("standard").null().key("standard_verdict").null();
    if (options.tolerance) w.key("tolerance").null();
    // A data set that could not be read stands for all its points in one line: no one point's
    // values apply to it.
    if (!options.sweeps.empty()) {
      if (r.unread)
        w.key("sweep").null();
      else
        write_sweep(w, r, repeated);
    }
    if (has_file_outputs(options)) w.key("files").begin_array().end_array();
    w.key("warnings").begin_array().end_array();
    w.end_object();
    out += '\n';
    return;
  }
  // The digits of the line's floats, found together (the head's when there is room for them).
  LineDigits line;
  std::size_t head_count = 0;
  head_floats(d, [&head_count](float) { ++head_count; });
  const bool head_in_line = head_count <= LineDigits::head_max;
  if (head_in_line) head_floats(d, [&line](float x) { line.add(x); });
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
  write_head(w, r, repeated, line, head_in_line);
  if (d.choices.method == Method::matched) write_matched(w, r);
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
    write_match(w, r.input, r.S21);
  } else {
    for (const char* name : {"elements", "KPD", "table", "input"}) w.key(name).null();
  }
  write_verdict_json(w.key("verdict"), r.verdict);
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
      write_stress(w, *r.stress, r.standard ? "standard" : "designed", r.mismatch ? &*r.mismatch : nullptr);
    else
      w.null();
  }
  if (options.standard_values()) {
    w.key("standard");
    if (r.standard)
      parts::write_standard(w, *r.standard);
    else
      w.null();
    // The circuit of standard values against the same requirements.
    w.key("standard_verdict");
    if (r.standard_verdict)
      write_verdict_json(w, *r.standard_verdict);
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
  if (has_file_outputs(options)) {
    w.key("files").begin_array();
    for (const std::string& file : r.files) w.value(file);
    w.end_array();
  }
  w.key("warnings").begin_array();
  for (const std::string& warning : r.warnings) w.value(warning);
  w.end_array();
  w.end_object();
  out += '\n';
}

}  // namespace nk::nkdesign
