// The field editor of the record plans (edit_field) against the general real editing (plan_real and
// put_real, right-justified, as the layout walker places a field) on every one of the 2^32 floats
// (with --every N, on a sample: testing/shares.h), for each form named on the command line
// (default: the program's real fields G9.2 G10.3 E10.3 G10.5 F8.3). Prints the count of differing
// fields per form (the first few in full) and exits 1 if there is any. The name "digits" compares
// instead decimal_integer_short with decimal_integer (sign, 16 digits and exponent) wherever the
// short path takes the value, and counts the values it takes; "list" compares edit_list_directed
// with the list-directed text of edit_real.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "format/decimal_form.h"
#include "format/edit_real_text.h"
#include "format/format.h"
#include "testing/shares.h"

namespace {

struct Form {
  nk::EditForm form;
  int w;
  int d;
  std::string name;
};

bool parse_form(const char* text, Form& out) {
  if (std::strcmp(text, "digits") == 0) {
    out = {nk::EditForm::list_directed, 0, 0, text};
    return true;
  }
  if (std::strcmp(text, "list") == 0) {
    out = {nk::EditForm::list_directed, 15, 6, text};
    return true;
  }
  const char letter = text[0];
  if (letter == 'E') {
    out.form = nk::EditForm::E;
  } else if (letter == 'G') {
    out.form = nk::EditForm::G;
  } else if (letter == 'F') {
    out.form = nk::EditForm::F;
  } else {
    return false;
  }
  if (std::sscanf(text + 1, "%d.%d", &out.w, &out.d) != 2 || out.w < 1 || out.w > 48 || out.d < 0) return false;
  out.name = text;
  return true;
}

// The field as write_with_layout places it.
void reference_field(float value, const Form& f, char* field) {
  const nk::RealText text = nk::plan_real(value, f.form, f.w, f.d);
  if (text.overflow) {
    std::memset(field, '*', static_cast<std::size_t>(f.w));
  } else {
    std::memset(field, ' ', static_cast<std::size_t>(f.w - text.size));
    nk::put_real(text, field + (f.w - text.size));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t every = nk::testing::sample_every(argc, argv);
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  std::vector<Form> forms;
  for (int i = 2; i < argc; ++i) {
    Form f;
    if (!parse_form(argv[i], f)) {
      std::fprintf(stderr, "edit_check: not a form: %s\n", argv[i]);
      return 2;
    }
    forms.push_back(f);
  }
  if (threads < 1 || every == 0) {
    std::fprintf(stderr, "usage: edit_check [--every N] [THREADS [FORM...]]\n");
    return 2;
  }
  if (forms.empty()) {
    for (const char* name : {"G9.2", "G10.3", "E10.3", "G10.5", "F8.3"}) {
      Form f;
      parse_form(name, f);
      forms.push_back(f);
    }
  }
  int status = 0;
  for (const Form& f : forms) {
    std::mutex lock;
    std::uint64_t differ = 0;
    std::uint64_t taken = 0;
    std::uint64_t checked = 0;
    const std::uint64_t total = std::uint64_t{1} << 32;
    nk::testing::in_sampled_shares(total, threads, every, [&](int, std::uint64_t first, std::uint64_t last) {
      std::uint64_t mine = 0;
      std::uint64_t short_path = 0;
      char ours[48], theirs[48];
      for (std::uint64_t b = first; b < last; ++b) {
        const auto bits = static_cast<std::uint32_t>(b);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        if (f.w == 0) {
          nk::DecimalInteger fast;
          if (!nk::decimal_integer_short(x, fast)) continue;
          ++short_path;
          const nk::DecimalInteger slow = nk::decimal_integer(x);
          if (fast.negative != slow.negative || fast.digits != slow.digits || fast.exponent != slow.exponent) {
            if (++mine <= 3) {
              const std::lock_guard<std::mutex> guard(lock);
              std::printf("digits %08x: %llu E%d against %llu E%d\n", static_cast<unsigned>(bits),
                          static_cast<unsigned long long>(fast.digits), fast.exponent,
                          static_cast<unsigned long long>(slow.digits), slow.exponent);
            }
          }
          continue;
        }
        if (f.form == nk::EditForm::list_directed) {
          // The list-directed text against edit_real's, padded alike.
          std::memset(ours, ' ', 15);
          std::memset(theirs, ' ', 15);
          nk::edit_list_directed(x, ours);
          const nk::EditedReal edited = nk::edit_real(x, nk::EditForm::list_directed, 15, 6);
          if (edited.overflow) {
            std::memset(theirs, '*', 15);
          } else {
            std::memcpy(theirs, edited.bytes, edited.size);
          }
        } else {
          nk::edit_field(x, f.form, f.w, f.d, ours);
          reference_field(x, f, theirs);
        }
        if (std::memcmp(ours, theirs, static_cast<std::size_t>(f.w)) != 0) {
          if (++mine <= 3) {
            const std::lock_guard<std::mutex> guard(lock);
            std::printf("%s %08x: \"%.*s\" against \"%.*s\"\n", f.name.c_str(), static_cast<unsigned>(bits), f.w, ours,
                        f.w, theirs);
          }
        }
      }
      const std::lock_guard<std::mutex> guard(lock);
      differ += mine;
      taken += short_path;
      checked += last - first;
    });
    if (f.w == 0) {
      std::printf("digits: %llu floats, %llu by the short path, %llu differ\n",
                  static_cast<unsigned long long>(checked), static_cast<unsigned long long>(taken),
                  static_cast<unsigned long long>(differ));
    } else {
      std::printf("%s: %llu floats, %llu fields differ\n", f.name.c_str(), static_cast<unsigned long long>(checked),
                  static_cast<unsigned long long>(differ));
    }
    std::fflush(stdout);
    if (differ != 0) status = 1;
  }
  return status;
}
