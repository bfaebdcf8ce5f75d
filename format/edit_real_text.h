// Real editing in two steps: the plan of a field's text (its size, or the overflow mark),
// then the text written straight into the record being built. edit_real joins the two.
#pragma once

#include "format/format.h"

namespace nk {

struct RealText {
  enum class Shape : unsigned char { fixed, general_fixed, exponential };

  bool overflow = false;   // the field is to be asterisks
  unsigned char size = 0;  // bytes of the text
  bool negative = false;
  Shape shape = Shape::exponential;
  signed char count = 0;  // rounded digits; positions beyond them are zeros
  char digits[7] = {};
  int n = 0;         // digits before the point (negative: zeros after the point)
  int m = 0;         // digits in all
  int exponent = 0;  // written exponent of the exponential forms
};

// The text of a value in a field of w columns with d digits (list-directed: 15 and 6);
// overflow when it does not fit w or the 48 bytes of EditedReal.
RealText plan_real(float value, EditForm form, int w, int d);

// Writes text.size bytes; the text must not be the overflow mark.
char* put_real(const RealText& text, char* out);

// Writes the field of a value in w columns (1 <= w <= 48): the text right-justified after
// blanks, or w asterisks for the overflow mark; the same bytes as plan_real and put_real.
// The E and G forms with 1 to 7 digits take a path of their own for finite values other than
// zero.
void edit_field(float value, EditForm form, int w, int d, char* field);

// Writes the list-directed text of a value (15 asterisks for the overflow mark), the same
// bytes as plan_real and put_real; returns the end of the text.
char* edit_list_directed(float value, char* out);

// The editor that edit_field uses for the form, width and digits, to be chosen once for a
// field (and then called with them).
using FieldEditor = void (*)(float value, EditForm form, int w, int d, char* field);
FieldEditor field_editor(EditForm form, int w, int d);

}  // namespace nk
