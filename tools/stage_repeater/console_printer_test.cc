// Tests of the console printer: the bare text wherever the stream is no terminal, and the colour
// sequences around the text on a terminal.
#include "tools/stage_repeater/console_printer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kest::diag {
namespace {

TEST(ConsolePrinterTest, ColorSequences) {
    const struct {
        Color color;
        bool bold;
        const char* expected;
    } cases[] = {
        // Default is the terminal's own colours, bold or not.
        {Color::Default, false, "\x1b[0m"},
        {Color::Default, true, "\x1b[0m"},
        // Black stays black when bold.
        {Color::Black, false, "\x1b[30m"},
        {Color::Black, true, "\x1b[30m"},
        {Color::Red, false, "\x1b[31m"},
        {Color::Red, true, "\x1b[1;31m"},
        {Color::Green, false, "\x1b[32m"},
        {Color::Green, true, "\x1b[1;32m"},
        {Color::Yellow, false, "\x1b[33m"},
        {Color::Yellow, true, "\x1b[1;33m"},
        {Color::Blue, false, "\x1b[34m"},
        {Color::Blue, true, "\x1b[1;34m"},
        {Color::Magenta, false, "\x1b[35m"},
        {Color::Magenta, true, "\x1b[1;35m"},
        {Color::Cyan, false, "\x1b[36m"},
        {Color::Cyan, true, "\x1b[1;36m"},
        {Color::White, false, "\x1b[37m"},
        {Color::White, true, "\x1b[1;37m"},
        {static_cast<Color>(9), true, "\x1b[30m"},
        {static_cast<Color>(0xFFFFFFFF), false, "\x1b[30m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.color));
        SCOPED_TRACE(c.bold);
        EXPECT_EQ(ColorSequence(Style{c.color, c.bold}), c.expected);
    }
}

// Everything written to `file` so far.
std::string ContentOf(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[256];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        text.append(chunk, got);
    }
    return text;
}

TEST(ConsolePrinterTest, AnotherStreamNeverGetsColours) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    PrinterPosix printer(file, true);
    EXPECT_FALSE(printer.colors());
    printer.Write("error", Style{Color::Red, true});
    printer.Write(std::string_view("\0 and more", 10), Style{});
    EXPECT_EQ(ContentOf(file), std::string("error\0 and more", 15));
    std::fclose(file);

    // Nothing happens without a stream.
    std::unique_ptr<Printer> none = CreateConsolePrinter(nullptr, true);
    none->Write("lost", Style{Color::Green, false});
}

// Standard error redirected, as to a file, for the life of the record.
class RedirectedStandardError {
  public:
    explicit RedirectedStandardError(int target) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(target, STDERR_FILENO);
    }
    ~RedirectedStandardError() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

TEST(ConsolePrinterTest, ARedirectedStandardErrorGetsTheBareText) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        RedirectedStandardError redirect(fileno(file));
        PrinterPosix printer(stderr, true);
        EXPECT_FALSE(printer.colors());
        printer.Write("warning: ", Style{Color::Yellow, true});
        printer.Write("text", Style{});
    }
    EXPECT_EQ(ContentOf(file), "warning: text");
    std::fclose(file);
}

// Reads what the terminal's other end received, waiting up to a second for each piece.
std::string ReadTerminal(int master) {
    std::string text;
    while (true) {
        pollfd entry = {master, POLLIN, 0};
        if (poll(&entry, 1, 1000) < 1) {
            break;
        }
        char chunk[256];
        ssize_t got = read(master, chunk, sizeof(chunk));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "$$") == 0) {
            break;
        }
    }
    return text;
}

TEST(ConsolePrinterTest, ATerminalGetsTheColoursAroundTheText) {
    int master = -1;
    int slave = -1;
    termios settings = {};
    cfmakeraw(&settings);
    if (openpty(&master, &slave, nullptr, &settings, nullptr) != 0) {
        GTEST_SKIP() << "No pseudo-terminal here.";
    }
    {
        RedirectedStandardError redirect(slave);
        std::unique_ptr<Printer> printer = CreateConsolePrinter(stderr, true);
        EXPECT_TRUE(static_cast<PrinterPosix*>(printer.get())->colors());
        printer->Write("error", Style{Color::Red, true});
        // An empty text still gets its sequences.
        printer->Write("", Style{Color::Blue, false});
        printer->Write(" plain", Style{});
        // Without colours asked for, a terminal gets the bare text.
        PrinterPosix plain(stderr, false);
        EXPECT_FALSE(plain.colors());
        plain.Write("$$", Style{Color::Green, true});
    }
    EXPECT_EQ(ReadTerminal(master),
              "\x1b[1;31merror\x1b[0m"
              "\x1b[34m\x1b[0m"
              "\x1b[0m plain\x1b[0m"
              "$$");
    close(slave);
    close(master);
}

}  // namespace
}  // namespace kest::diag
