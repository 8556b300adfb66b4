// Printer, the output sink for formatted diagnostics in styled runs, its colours and StringPrinter.

#ifndef SRC_KEST_UTILS_DIAGNOSTIC_PRINTER_H_
#define SRC_KEST_UTILS_DIAGNOSTIC_PRINTER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::diag {

/// A colour of diagnostic text; Default is the output's own colour.
enum class Color : uint32_t {
    Default = 0,
    Black = 1,
    Red = 2,
    Green = 3,
    Yellow = 4,
    Blue = 5,
    Magenta = 6,
    Cyan = 7,
    White = 8,
};

/// The style of one run of text.
struct Style {
    Color color = Color::Default;
    bool bold = false;

    bool operator==(const Style&) const = default;
};

/// An output sink for formatted diagnostics, which receives the text in runs of one style.
class Printer {
  public:
    virtual ~Printer();

    /// Outputs `text` in `style`.
    virtual void Write(std::string_view text, const Style& style) = 0;
};

/// Collects everything written to it into one string, dropping the styles.
class StringPrinter : public Printer {
  public:
    StringPrinter();
    ~StringPrinter() override;

    /// Everything written so far, in order.
    std::string Str() const;

    void Write(std::string_view text, const Style& style) override;

  private:
    std::string text_;
};

}  // namespace kest::diag

#endif  // SRC_KEST_UTILS_DIAGNOSTIC_PRINTER_H_
