/*
 * Checks how command_line sorts an argument list into options and operands. reading() walks a list
 * with next(), asks operand() about each word, asks for a value after an option -v or -n, and
 * writes what it met into one string. The test compares that string with the one its table row
 * expects, so a row pins the order, kind and value of its words together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"

// What a reader makes of a command line: each argument read as "p:WORD"
// (an operand) or "o:WORD" (an option), "-v" and "-n" followed by the value
// value() and number_value() give them ("=" alone for none).
static std::string reading(std::vector<const char *> args)
{
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    std::vector<std::string> words;
    // argv keeps pointers into these strings, and a short string may hold its characters inside
    // the object itself, so a vector that grew would leave them dangling. args.size() is the most
    // that can be added.
    words.reserve(args.size());
    for (const char *a : args) {
        if (a)
            words.emplace_back(a);
        // A null entry keeps its slot and is counted in the size passed on, so the words after it
        // stay within reach.
        argv.push_back(a ? words.back().data() : nullptr);
    }
    argv.push_back(nullptr);
    command_line line(int(args.size()), argv.data());
    std::string read;
    while (const char *a = line.next()) {
        read += std::string(read.empty() ? "" : " ") + (line.operand() ? "p:" : "o:") + a;
        const char *v = nullptr;
        if (!line.operand() && std::string(a) == "-v")
            v = line.value();
        else if (!line.operand() && std::string(a) == "-n")
            v = line.number_value();
        else
            continue;
        // A missing value and an empty one read alike here.
        read += std::string("=") + (v ? v : "");
    }
    return read;
}

TEST(CommandLine, ReadsByTheOneRule)
{
    const struct {
        std::vector<const char *> args;
        const char *read;
        const char *about;
    } rows[] = {
        {{}, "", "nothing after the program's name"},
        {{"a", "-", "", "--x"}, "p:a o:- p: o:--x", "a lone - is an option word, an empty word an operand"},
        {{"--", "-", "--", "-v", "x"}, "p:- p:-- p:-v p:x", "after --, all are operands, a second -- too"},
        {{"-v", "f", "g"}, "o:-v=f p:g", "a value is taken"},
        {{"-v", "-n", "g"}, "o:-v=-n p:g", "before --, a value may look like an option"},
        {{"-v", "--", "f"}, "o:-v= p:f", "-- ends the options where a value would stand"},
        {{"-n", "--", "f"}, "o:-n=-- p:f", "a number's place shows the --, which still ends the options"},
        {{"-n", "7", "--", "-n"}, "o:-n=7 p:-n", "a number is taken"},
        {{"-v"}, "o:-v=", "no value at the end"},
        {{"-n"}, "o:-n=", "no number at the end"},
        {{"a", nullptr, "b"}, "p:a p:b", "a null entry is passed over"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(reading(r.args), r.read) << r.about;
}
