#pragma once
// The one rule every program and tool here reads its command line by: the
// first argument "--" ends the options, wherever it stands (also where an
// option's value would), and each argument after it is an operand, a path
// that may start with "-" or look like an option.  Before it, an argument
// that starts with "-" is an option word, known or not, and so is a lone
// "-": no program here reads standard input, so "-" could only name a file
// of that name, which is given after "--" as any other.
#include <cstring>

// The index of that "--", or argc when there is none.
inline int options_end(int argc, char *const *argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

// Reads the arguments after the program's name in order, by that rule:
//
//   command_line line(argc, argv);
//   while (const char *a = line.next())
//       if (line.operand()) ... a path ...
//       else if (!strcmp(a, "--out")) out = line.value();
class command_line {
public:
    command_line(int argc, char *const *argv) : argc_(argc), argv_(argv), end_(options_end(argc, argv)) {}

    // The next argument, or null after the last.  The "--" that ends the
    // options is passed over, as are null entries.
    const char *next()
    {
        while (++at_ < argc_)
            if (at_ != end_ && argv_[at_])
                return argv_[at_];
        return nullptr;
    }

    // Whether the argument next() gave is an operand rather than an option.
    bool operand() const { return at_ > end_ || argv_[at_][0] != '-'; }

    // The value of the option next() gave: the argument after it, taken, or
    // null when none stands before the end of the options.  A "--" in its
    // place ends the options even so: a file may well be called "--", and
    // the rule holds over any value.
    const char *value() { return at_ + 1 < end_ ? argv_[++at_] : nullptr; }

    // The same for a value that only a number can be, but with a "--" in
    // its place handed back, which is no number: the caller's refusal then
    // names the word it found, as it names any other that is no number,
    // where value() would leave it nothing to name.  That "--" still ends
    // the options.  Null only after the last argument.
    const char *number_value() { return at_ + 1 < argc_ ? argv_[++at_] : nullptr; }

private:
    int argc_;
    char *const *argv_;
    int end_;
    int at_ = 0;
};
