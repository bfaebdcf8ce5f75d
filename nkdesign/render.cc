// The report in the form the options choose.
#include "nkdesign/render.h"

namespace nk::nkdesign {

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
