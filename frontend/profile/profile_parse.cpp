// The profile's JSON reader.  It never reads past `end`, keeps only the
// first error, and turns numbers into integers only after clamping them.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "frontend/platform/fe_platform.h"
#include "frontend/profile/fe_profile.h"

namespace {

// 16 MiB, the limit profile_load hands to the file reader.
constexpr uint64_t PROFILE_MAX_FILE = 16u << 20;
// Bounds the recursion of json_skip_value, and with it the stack a deeply nested file can use.
constexpr int32_t JSON_MAX_DEPTH = 32;

// Indexed by the FE_FEATURE_ values, so the order must follow that enum. These are also the keys
// read_features accepts.
const char *const feature_names[FE_FEATURE_COUNT] = {
    "save_states", "rewind", "nvram", "input_movies", "gadgets", "input_display", "screenshots", "widescreen",
};

// The position is the index profile_accent_index returns, "Jade" being 3, so reordering the names
// changes what a profile selects.
const char *const accent_names[] = {"Azure", "Amber", "Crimson", "Jade", "Violet", "Silver"};

// Only records the error: the cursor stays where it is and nothing is unwound, so callers have to
// test c->failed or return by themselves.
void fail(json_cursor *c, const char *message) {
    if (!c->failed) snprintf(c->error, sizeof c->error, "%s", message);
    c->failed = 1;
}

// The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
void skip_ws(json_cursor *c) {
    while (c->pos < c->end && isspace(static_cast<unsigned char>(*c->pos))) c->pos++;
}

bool at(const json_cursor *c, char ch) { return c->pos < c->end && *c->pos == ch; }

enum literal { LIT_NONE, LIT_TRUE, LIT_FALSE, LIT_NULL };

// Only the literal's own characters are matched; what follows is the
// caller's to check.
literal match_literal(json_cursor *c) {
    // The length is checked before each memcmp, as the text may end in the middle of a word.
    size_t left = static_cast<size_t>(c->end - c->pos);
    if (left >= 4 && memcmp(c->pos, "true", 4) == 0) {
        c->pos += 4;
        return LIT_TRUE;
    }
    if (left >= 5 && memcmp(c->pos, "false", 5) == 0) {
        c->pos += 5;
        return LIT_FALSE;
    }
    if (left >= 4 && memcmp(c->pos, "null", 4) == 0) {
        c->pos += 4;
        return LIT_NULL;
    }
    // The cursor has not moved, so json_skip_value can still try the same characters as a number.
    return LIT_NONE;
}

// Wider than JSON's own numbers: it admits whatever strtod may take, such as "1e5", "0x10" or
// "nan(1)", and leaves the decision to strtod.
bool number_char(char ch) {
    return isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.' || ch == '(' || ch == ')' ||
           ch == '_';
}

// strtod wants a NUL-terminated text, which the cursor's text need not be:
// the run of characters a number can hold is copied out first.
bool read_number(json_cursor *c, double *out) {
    char token[256];
    size_t n = 0;
    while (c->pos + n < c->end && n < sizeof token - 1 && number_char(c->pos[n])) {
        token[n] = c->pos[n];
        n++;
    }
    token[n] = 0;
    char *stop = token;
    double v = strtod(token, &stop);
    if (stop == token) {
        fail(c, "expected a number");
        return false;
    }
    // Moves by what strtod used, not by the whole run: for "12abc" the cursor stops at the 'a',
    // and the enclosing object then fails for want of a ',' or '}'.
    c->pos += stop - token;
    *out = v;
    return true;
}

// The integer part, held inside 32 bits (NaN counts as the lowest value).
int32_t integer_part(double v) {
    // Converting a double outside the int32_t range is undefined, so these cases are settled
    // before the cast. Inside the range the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v) || v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// null reads as -1, the same as a key that was left out. A failure returns -1 too, and only
// c->failed tells the two apart.
int literal_flag(json_cursor *c) {
    switch (match_literal(c)) {
    case LIT_TRUE: return 1;
    case LIT_FALSE: return 0;
    case LIT_NULL: return -1;
    default: fail(c, "expected true or false"); return -1;
    }
}

void read_string_value(json_cursor *c, char *buf, size_t capacity) {
    if (!at(c, '"')) {
        fail(c, "expected a string");
        return;
    }
    c->pos++;
    json_read_string(c, buf, capacity);
}

// A member's key and its ':', with the white space around them; the key
// goes to buf (null: skipped).
bool read_key(json_cursor *c, char *buf, size_t capacity) {
    skip_ws(c);
    read_string_value(c, buf, capacity);
    if (c->failed) return false;
    skip_ws(c);
    if (!at(c, ':')) {
        fail(c, "expected ':'");
        return false;
    }
    c->pos++;
    // Leaves the cursor on the value's first character, which the member functions test without
    // skipping white space.
    skip_ws(c);
    return true;
}

// One JSON object's members, each value handed to `member` with its key;
// the cursor stands just past the '{'.
template <typename F> void read_object(json_cursor *c, F member) {
    skip_ws(c);
    if (at(c, '}')) {
        c->pos++;
        return;
    }
    for (;;) {
        // A longer key is cut to 63 characters, still longer than any key compared here, so it is
        // skipped as unknown.
        char key[64];
        if (!read_key(c, key, sizeof key)) return;
        // The callback must consume exactly one value. It returns nothing, so its failure shows
        // only in c->failed, tested below.
        member(key);
        skip_ws(c);
        if (c->failed) return;
        if (at(c, ',')) {
            // The next round insists on a key, so a comma before the closing '}' fails with
            // "expected a string".
            c->pos++;
            continue;
        }
        if (at(c, '}')) {
            c->pos++;
            return;
        }
        fail(c, "expected ',' or '}'");
        return;
    }
}

template <typename F> void read_object_value(json_cursor *c, F member) {
    if (!at(c, '{')) {
        fail(c, "expected an object");
        return;
    }
    c->pos++;
    read_object(c, member);
}

void read_display(json_cursor *c, fe_profile *p) {
    read_object_value(c, [&](const char *key) {
        if (strcmp(key, "aspect") == 0) {
            // Two forms are taken: a ratio in a string, where "4:3" gives 1.333, or the plain
            // number. Both sides must be above 0, which also rules out dividing by zero. The range
            // is checked later, in profile_parse.
            if (at(c, '"')) {
                char text[64];
                c->pos++;
                json_read_string(c, text, sizeof text);
                if (c->failed) return;
                double w = 0, h = 0;
                if (sscanf(text, "%lf:%lf", &w, &h) == 2 && w > 0 && h > 0)
                    p->aspect = w / h;
                else
                    fail(c, "display.aspect must look like \"4:3\"");
            } else {
                double v;
                if (read_number(c, &v)) p->aspect = v;
            }
        } else if (strcmp(key, "rotation") == 0) {
            double v;
            // Any whole number passes here; fe_apply_profile ignores those that are not multiples
            // of 90.
            if (read_number(c, &v)) p->rotation = integer_part(v);
        } else if (strcmp(key, "integer_scale") == 0) {
            p->integer_scale = literal_flag(c);
        } else {
            // The depth counts from the unknown value itself, not from the top of the profile.
            json_skip_value(c, 0);
        }
    });
}

void read_features(json_cursor *c, fe_profile *p) {
    read_object_value(c, [&](const char *key) {
        for (int i = 0; i < FE_FEATURE_COUNT; i++) {
            if (strcmp(key, feature_names[i]) == 0) {
                p->features[i] = literal_flag(c);
                return;
            }
        }
        json_skip_value(c, 0);
    });
}

void read_theme(json_cursor *c, fe_profile *p) {
    read_object_value(c, [&](const char *key) {
        if (strcmp(key, "accent") == 0)
            read_string_value(c, p->accent, sizeof p->accent);
        else
            json_skip_value(c, 0);
    });
}

// Each key writes straight into its field, so when a key appears twice the later value replaces
// the earlier one.
void read_member(json_cursor *c, fe_profile *p, const char *key) {
    struct text_field {
        const char *key;
        char *field;
        size_t size;
    } const texts[] = {
        {"id", p->id, sizeof p->id},
        {"title", p->title, sizeof p->title},
        {"subtitle", p->subtitle, sizeof p->subtitle},
        {"manufacturer", p->manufacturer, sizeof p->manufacturer},
        {"rom_hint", p->rom_hint, sizeof p->rom_hint},
    };
    for (const text_field &t : texts) {
        if (strcmp(key, t.key) == 0) {
            // A text too long for its field is cut, not refused: id keeps 31 bytes.
            read_string_value(c, t.field, t.size);
            return;
        }
    }
    if (strcmp(key, "year") == 0) {
        if (at(c, '"')) {
            read_string_value(c, p->year, sizeof p->year);
        } else {
            double v;
            // A year may be a number as well as a string: 1987 is stored as "1987". The longest
            // result, "-2147483648", fits the 16 bytes.
            if (read_number(c, &v)) snprintf(p->year, sizeof p->year, "%d", integer_part(v));
        }
    } else if (strcmp(key, "players") == 0) {
        double v;
        p->players = read_number(c, &v) ? integer_part(v) : 0;
    } else if (strcmp(key, "display") == 0) {
        read_display(c, p);
    } else if (strcmp(key, "features") == 0) {
        read_features(c, p);
    } else if (strcmp(key, "theme") == 0) {
        read_theme(c, p);
    } else {
        json_skip_value(c, 0);
    }
}

} // namespace

void json_read_string(json_cursor *c, char *buf, size_t capacity) {
    size_t stored = 0;
    // A string that is skipped or too long is still read to its closing quote, so the cursor ends
    // in the same place whatever the buffer holds.
    bool keep = buf && capacity > 0;
    while (c->pos < c->end && *c->pos != '"') {
        char ch = *c->pos++;
        // The escaped character is consumed here, so an escaped quote never reaches the loop's
        // test and does not end the string.
        if (ch == '\\' && c->pos < c->end) {
            char e = *c->pos++;
            switch (e) {
            case 'n': ch = '\n'; break;
            case 't': ch = '\t'; break;
            case 'r': ch = '\r'; break;
            case 'u': {
                // Four hex digits taken as they come; only ASCII survives.
                int v = 0;
                for (int i = 0; i < 4 && c->pos < c->end; i++) {
                    unsigned char h = static_cast<unsigned char>(*c->pos++);
                    int d = h >= '0' && h <= '9' ? h - '0' : tolower(h) - 87;
                    v = v * 16 + d;
                }
                // "0041" adds up to 65 and gives 'A'; "00e9" adds up to 233 and becomes '?'.
                ch = v >= 0 && v <= 127 ? static_cast<char>(v) : '?';
                break;
            }
            default: ch = e; break;
            }
        }
        if (keep && stored < capacity - 1) buf[stored++] = ch;
    }
    if (keep) buf[stored] = 0;
    if (c->pos < c->end)
        c->pos++;
    else
        fail(c, "unterminated string");
}

// Starts on the value's first character and, on success, stops just past its end. Failure is
// reported only through c->failed.
void json_skip_value(json_cursor *c, int32_t depth) {
    if (c->pos >= c->end) {
        fail(c, "unexpected end");
        return;
    }
    char first = *c->pos;
    if (first == '"') {
        c->pos++;
        json_read_string(c, nullptr, 0);
        return;
    }
    if (first == '[' || first == '{') {
        bool object = first == '{';
        char close = object ? '}' : ']';
        c->pos++;
        skip_ws(c);
        // Empty containers are handled before the loop, which requires at least one element.
        if (at(c, close)) {
            c->pos++;
            return;
        }
        for (;;) {
            if (object && !read_key(c, nullptr, 0)) return;
            skip_ws(c);
            // The outermost value has depth 0, so a container at depth 32 may still be empty, but
            // an element inside it would be at 33 and fails.
            if (depth + 1 > JSON_MAX_DEPTH) {
                fail(c, "nesting too deep");
                return;
            }
            json_skip_value(c, depth + 1);
            skip_ws(c);
            if (c->failed) return;
            if (at(c, ',')) {
                c->pos++;
                continue;
            }
            if (at(c, close)) {
                c->pos++;
                return;
            }
            fail(c, "expected ',' or a closing bracket");
            return;
        }
    }
    if (match_literal(c) != LIT_NONE) return;
    double ignored;
    // The result can be dropped because a failure stays recorded in the cursor.
    read_number(c, &ignored);
}

const char *profile_feature_name(int32_t feature) {
    return feature >= 0 && feature < FE_FEATURE_COUNT ? feature_names[feature] : "?";
}

// A profile that is not valid and an accent not in the list, case included, both give 0.
int32_t profile_accent_index(const fe_profile *p) {
    if (!p->valid) return 0;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof accent_names / sizeof accent_names[0]); i++)
        if (strcmp(p->accent, accent_names[i]) == 0) return i;
    return 0;
}

bool profile_parse(fe_profile *p, const char *text, size_t length) {
    memset(p, 0, sizeof *p);
    // 0 is a real rotation and a given false, so "not given" needs -1 here; the zeros from memset
    // serve for the other fields.
    p->rotation = -1;
    p->integer_scale = -1;
    for (int32_t &f : p->features) f = -1;

    json_cursor c{text, text + length, 0, ""};
    skip_ws(&c);
    read_object_value(&c, [&](const char *key) { read_member(&c, p, key); });
    if (!c.failed) {
        skip_ws(&c);
        // White space may follow the closing '}', but nothing else.
        if (c.pos < c.end) fail(&c, "trailing data after the profile object");
    }
    if (c.failed) {
        int line = 1;
        for (const char *q = text; q < c.pos; q++)
            if (*q == '\n') line++;
        snprintf(p->error, sizeof p->error, "line %d: %s", line, c.error);
        return false;
    }
    // The cast turns a negative count into a huge one, so one comparison refuses it too: -1
    // becomes 4294967295. 0 passes as "not given".
    if (static_cast<uint32_t>(p->players) > 8) {
        snprintf(p->error, sizeof p->error, "players must be 1-8");
        return false;
    }
    // 0 is "not given"; otherwise as narrow as it may be wide, so no window,
    // thumbnail or picture size computed from it leaves the int range.
    if (std::isnan(p->aspect) || p->aspect < 0 || (p->aspect > 0 && p->aspect < 0.25) || p->aspect > 4.0) {
        // NaN needs its own test because it fails every comparison, and strtod does accept "nan".
        // "21:9" passes as 2.33, while "1:5" is refused as 0.2.
        snprintf(p->error, sizeof p->error, "display.aspect is out of range");
        return false;
    }
    // Set last, after every check. A refused profile may have fields filled in, so callers must go
    // by valid or by the return value.
    p->valid = 1;
    return true;
}

bool profile_load(fe_profile *p, const char *path) {
    std::vector<uint8_t> data;
    std::string reason;
    if (!sf_read_file(path, data, PROFILE_MAX_FILE, reason)) {
        // profile_parse, which otherwise clears the struct, has not run on this path.
        memset(p, 0, sizeof *p);
        // The path cut to fit would name another file.
        if (!fe_path_format(p->error, sizeof p->error, "cannot read %s", path))
            snprintf(p->error, sizeof p->error, "cannot read the file");
        return false;
    }
    bool ok = profile_parse(p, reinterpret_cast<const char *>(data.data()), data.size());
    // Copied only after parsing, since profile_parse begins by clearing the whole struct.
    if (ok) fe_path_copy(p->path, sizeof p->path, path);
    return ok;
}
