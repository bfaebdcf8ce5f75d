// The page's answer for one query, natively: `nkweb_answer 'f1=1M&q=100&...' [svg,spice]`
// writes the JSON object that the page receives from the same bridge in WebAssembly.
#include <cstdio>
#include <string>

#include "web/bridge.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: nkweb_answer QUERY [FILES]\n", stderr);
    return 2;
  }
  const std::string out = nk::web::answer(argv[1], argc == 3 ? argv[2] : "");
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
