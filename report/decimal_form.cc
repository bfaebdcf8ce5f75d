#include "report/decimal_form.h"

#include <charconv>
#include <cmath>

namespace nk {

DecimalForm decimal_form(float value) {
  DecimalForm form;
  if (value == 0.0f) {
    form.count = 1;
    form.digits[0] = '0';
    return form;
  }
  const double exact = value;  // every float is exactly a double
  form.negative = exact < 0.0;

  // Scientific notation with 15 digits after the point is 16 correctly rounded significant
  // digits: "d.ddddddddddddddde±XX".
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, std::fabs(exact), std::chars_format::scientific, 15);
  const char* p = text;
  form.digits[0] = *p;
  p += 2;  // the digit and the point
  for (int i = 1; i < 16; ++i) form.digits[i] = *p++;
  int count = 16;
  while (form.digits[count - 1] == '0') --count;
  form.count = static_cast<unsigned char>(count);

  ++p;  // 'e'
  const bool negative_exponent = *p++ == '-';
  int e = 0;
  while (p < result.ptr) e = e * 10 + (*p++ - '0');
  form.exponent = (negative_exponent ? -e : e) + 1;
  return form;
}

}  // namespace nk
