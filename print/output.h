// Output: the single entry through which streamed output (?, ??, @ SAY,
// listings, reports) reaches its targets: the console, and later the printer
// and the alternate file, as the output settings choose.
#ifndef KR_PRINT_OUTPUT_H_
#define KR_PRINT_OUTPUT_H_

#include <cstdint>
#include <string_view>

#include "interp/settings.h"
#include "ui/console.h"

namespace kr::print {

class Output {
 public:
  Output(ui::Console& console, const interp::Settings& settings)
      : console_(&console), settings_(settings) {}

  // Writes `text` to every enabled target: the console at its own cursor in
  // `attribute` while the console switch (setting 17) is on.
  void RouteText(std::string_view text, std::uint8_t attribute);

  ui::Console& console() { return *console_; }
  void set_console(ui::Console& console) { console_ = &console; }

 private:
  ui::Console* console_;
  const interp::Settings& settings_;
};

}  // namespace kr::print

#endif  // KR_PRINT_OUTPUT_H_
