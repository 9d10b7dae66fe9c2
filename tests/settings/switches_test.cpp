/*
 * Drives getpar, split_args and trim with literal inputs and checks what they return, store and
 * leave alone. A getpar test passes switch texts through run, which returns the result code and
 * the final position, then reads the stored values back with number or text, or from local
 * variables that a small table of its own points at. The settings table, getpar_message and
 * getpar_error are shared globals, so the fixture resets them before each test, and loops over
 * cases reset again what they compare. The split_args and trim tests need no fixture, since they
 * work on local buffers.
 */
#include "settings/switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "settings/settings.h"

namespace {

struct Parse {
    int16_t result;
    int16_t position;
};

// Runs getpar over copies of `args`, and checks that it leaves them alone.
Parse run(const SwitchDef* table, const std::vector<std::string>& args) {
    // getpar takes writable char pointers, so it gets copies, and `args` stays as the reference
    // for the comparison below. The vector is complete before any pointer is taken, because
    // growing it afterwards could move the strings.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Parsing starts at argument 0. getpar takes the position by address and moves it, so what
    // comes back is where it stopped.
    Parse p{0, 0};
    p.result = getpar(table, argv.data(), &p.position, static_cast<int16_t>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(std::string(argv[i]), args[i]) << "argument changed";
    return p;
}

const SwitchDef* row(const char* name) {
    // The row with a null name ends the table, so a table without one would be read past its end.
    for (const SwitchDef* r = settings_table; r->name; ++r)
        if (strcmp(r->name, name) == 0) return r;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
}

// The numeric fields of the settings, read through the table, sign-extended
// by their width.
long long number(const char* name) {
    const SwitchDef* r = row(name);
    // -999999 stands for "could not be read" and is no case's expected value, so an unknown name
    // or a width other than 2 or 4 fails the comparison as well.
    if (!r) return -999999;
    switch (r->size) {
    case 2: {
        int16_t v;
        // memcpy reads the field through its untyped address without assuming its type or
        // alignment.
        memcpy(&v, r->variable, 2);
        // The scan code is the one field taken as unsigned: 0xFFFF would otherwise come back as -1
        // and not match the expected 65535.
        if (name == std::string("scancode")) return static_cast<uint16_t>(v);
        return v;
    }
    case 4: {
        int32_t v;
        memcpy(&v, r->variable, 4);
        return v;
    }
    default: return -999999;
    }
}

std::string text(const char* name) {
    const SwitchDef* r = row(name);
    // Reads up to the first zero byte, so it relies on the stored text being terminated within its
    // field. A missing row has already been recorded as a failure by row.
    return r ? std::string(static_cast<const char*>(r->variable)) : "";
}

void clear_settings_fields() {
    // Clears the whole variable, not just an on/off row's own bits, so a later read of that field
    // shows only what the test set.
    for (const SwitchDef* r = settings_table; r->name; ++r) memset(r->variable, 0, r->size);
}

class SwitchParser : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        settings_clear();
        clear_settings_fields();
        // Recognisable marks in both error globals: a test that still finds "untouched" and 7
        // afterwards knows that getpar wrote neither.
        strcpy(getpar_message, "untouched");
        getpar_error = 7;
    }
};

struct NumberCase {
    std::vector<std::string> args;
    const char* field;
    // Wide enough for both the unsigned 16-bit and the signed 32-bit fields without another
    // conversion.
    long long value;
};

TEST_F(SwitchParser, SetsNumbersAndBitsOfTheSettingsTable) {
    // Numbers are converted at 32 bits first and cut to the field afterwards. So 70000 becomes
    // 70000 - 65536 = 4464 in a 16-bit field, while hexadecimal 123456789abcdef first saturates to
    // 0xFFFFFFFF and leaves 0xFFFF, not its own low digits 0xcdef.
    const NumberCase cases[] = {
        // Name case ignored, abbreviation, colon as separator, minus as prefix.
        {{"/E=7"}, "errorlevel", 7},
        {{"/errorlevel:7"}, "errorlevel", 7},
        {{"-err=7"}, "errorlevel", 7},
        {{"/ERRORLEVEL=7"}, "errorlevel", 7},
        // The later of two wins, and an empty value converts to 0.
        {{"/e=5", "/errorlevel="}, "errorlevel", 0},
        {{"/e=5", "/e=6"}, "errorlevel", 6},
        // Trailing characters are ignored; no digits give 0.
        {{"/errorlevel=12abc"}, "errorlevel", 12},
        {{"/e=5", "/errorlevel=abc"}, "errorlevel", 0},
        // The low 16 bits of a 16-bit field.
        {{"/errorlevel=70000"}, "errorlevel", 4464},
        {{"/errorlevel=-70000"}, "errorlevel", -4464},
        {{"/errorlevel=-1"}, "errorlevel", -1},
        // Signed decimal in a 32-bit field: saturation, signs, white space.
        {{"/waittime=2147483647"}, "waittime", 2147483647LL},
        {{"/waittime=2147483648"}, "waittime", 2147483647LL},
        {{"/waittime=99999999999999999999999"}, "waittime", 2147483647LL},
        {{"/waittime=-2147483648"}, "waittime", -2147483648LL},
        {{"/waittime=-2147483649"}, "waittime", -2147483648LL},
        {{"/waittime=-99999999999999999999999"}, "waittime", -2147483648LL},
        {{"/waittime=+42"}, "waittime", 42},
        {{"/waittime= \t\n\v\f\r42"}, "waittime", 42},
        {{"/waittime=- 5"}, "waittime", 0},
        {{"/waittime=+-5"}, "waittime", 0},
        {{"/sincetime=300s"}, "sincetime", 300},
        // Hexadecimal.
        {{"/scancode=2d00"}, "scancode", 0x2D00},
        {{"/scancode=2D00"}, "scancode", 0x2D00},
        {{"/scancode=0x2d00"}, "scancode", 0x2D00},
        {{"/scancode=0X2D00"}, "scancode", 0x2D00},
        {{"/scancode=+2d00"}, "scancode", 0x2D00},
        {{"/scancode= 3b00"}, "scancode", 0x3B00},
        {{"/scancode=-1"}, "scancode", 0},
        {{"/scancode=2g00"}, "scancode", 2},
        {{"/scancode=0x"}, "scancode", 0},
        {{"/scancode=fFfF"}, "scancode", 0xFFFF},
        {{"/scancode=12345"}, "scancode", 0x2345},            // low 16 bits
        {{"/scancode=123456789abcdef"}, "scancode", 0xFFFF},  // saturated, then cut
        // On/off: bits set, the "no" form clears them, a typed value is ignored.
        {{"/del"}, "deletesemaphore", 1},
        {{"/deletesemaphore=0"}, "deletesemaphore", 1},
        {{"/del", "/nodel"}, "deletesemaphore", 0},
        {{"/del", "/NODEL"}, "deletesemaphore", 0},
        {{"/del", "-nodeletesemaphore"}, "deletesemaphore", 0},
        {{"/del", "/no"}, "deletesemaphore", 0},  // the empty candidate begins every name
    };
    for (const auto& c : cases) {
        // All cases run inside one test, so without this a value left by the case before could
        // satisfy the next one.
        clear_settings_fields();
        const Parse p = run(settings_table, c.args);
        EXPECT_EQ(p.result, 0) << c.args.back();
        // On success the position ends at the argument count, which shows that every argument was
        // consumed.
        EXPECT_EQ(p.position, static_cast<int16_t>(c.args.size())) << c.args.back();
        EXPECT_EQ(number(c.field), c.value) << c.args.back();
    }
    EXPECT_STREQ(getpar_message, "untouched");
    EXPECT_EQ(getpar_error, 7);  // success leaves the last error alone
}

// 100000 needs more than 16 bits; a 16-bit store would leave 100000 - 65536 = 34464. The other
// time field must stay 0.
TEST_F(SwitchParser, WaitTimeTakesAll32Bits) {
    ASSERT_EQ(run(settings_table, {"/waittime=100000"}).result, 0);
    EXPECT_EQ(number("waittime"), 100000);
    EXPECT_EQ(number("sincetime"), 0);
}

struct TextCase {
    std::vector<std::string> args;
    const char* field;
    std::string value;
};

TEST_F(SwitchParser, StoresTexts) {
    // The cases fix each field's limit: 15 characters for the key, 63 for the description and 127
    // for the semaphore, the rest being dropped without an error. The two file name fields are
    // stored in upper case, the key and the description as typed.
    const TextCase cases[] = {
        {{"/key=a:b"}, "key", "a:b"},  // the earlier separator splits
        {{"/key:a=b"}, "key", "a=b"},
        {{"/key=F1", "/key="}, "key", ""},
        {{"/key=abcdefghij", "/key=xy"}, "key", "xy"},  // replaced whole
        {{"/key=abcdefghijklmnopqrst"}, "key", "abcdefghijklmno"},
        {{"/description=Mail Fax"}, "description", "Mail Fax"},  // no upper-casing
        {{"/semaphore=c:\\in\\*.sem"}, "semaphore", "C:\\IN\\*.SEM"},
        {{"/ifnot=done.flg"}, "ifnotexist", "DONE.FLG"},
        {{"/description=" + std::string(100, 'd')}, "description", std::string(63, 'd')},
        {{"/semaphore=" + std::string(300, 'f')}, "semaphore", std::string(127, 'F')},
    };
    for (const auto& c : cases) {
        clear_settings_fields();
        const Parse p = run(settings_table, c.args);
        EXPECT_EQ(p.result, 0) << c.args.back();
        EXPECT_EQ(text(c.field), c.value) << c.args.back();
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    int16_t result;
    // Index of the argument that failed, which is where getpar leaves the position.
    int16_t position;
    const char* message;
};

TEST_F(SwitchParser, ReportsErrorsWithTheirMessages) {
    // Ambiguous and unknown switches are quoted as typed but in lower case, so /Foo gives 'foo'; a
    // missing value is reported under the full name from the table.
    const ErrorCase cases[] = {
        {{"/s=1"}, -101, 0, "Ambiguos switch specified: 's'"},
        {{"/S"}, -101, 0, "Ambiguos switch specified: 's'"},
        {{"/d"}, -101, 0, "Ambiguos switch specified: 'd'"},
        {{"/"}, -101, 0, "Ambiguos switch specified: ''"},
        {{"-=5"}, -101, 0, "Ambiguos switch specified: ''"},
        {{"/Foo=1"}, -102, 0, "Unknown switch specified: 'foo'"},
        {{"/keys=1"}, -102, 0, "Unknown switch specified: 'keys'"},    // longer than the row's name
        {{"/nodel=1"}, -102, 0, "Unknown switch specified: 'nodel'"},  // no "no" form with a value
        {{"/nos"}, -102, 0, "Unknown switch specified: 'nos'"},
        {{"/noerrorlevel"}, -102, 0, "Unknown switch specified: 'noerrorlevel'"},  // not on/off
        {{"/errorlevel"}, -103, 0, "Switch 'errorlevel' is required to have a value"},
        {{"/E"}, -103, 0, "Switch 'errorlevel' is required to have a value"},  // the row's name
        {{"/sem"}, -103, 0, "Switch 'semaphore' is required to have a value"},
        {{"/e=1", "/x", "/e=2"}, -102, 1, "Unknown switch specified: 'x'"},
    };
    for (const auto& c : cases) {
        // Puts the mark back, so that a message left by the case before can't pass for this one's.
        strcpy(getpar_message, "untouched");
        const Parse p = run(settings_table, c.args);
        EXPECT_EQ(p.result, c.result) << c.args[c.position];
        EXPECT_EQ(p.position, c.position) << c.args[c.position];
        EXPECT_EQ(getpar_error, c.result) << c.args[c.position];
        EXPECT_STREQ(getpar_message, c.message);
    }
}

TEST_F(SwitchParser, StopsAtAnArgumentWithoutPrefixKeepingEarlierValues) {
    // The result 1 tells a stop at a plain argument from 0, the end of the arguments, and from the
    // negative errors. The position is left on that argument, and /e=2 behind it is never parsed.
    const Parse p = run(settings_table, {"/e=1", "key=F1", "/e=2"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.position, 1);
    EXPECT_EQ(number("errorlevel"), 1);
    EXPECT_EQ(text("key"), "");
    EXPECT_STREQ(getpar_message, "untouched");
    EXPECT_EQ(getpar_error, 7);
}

TEST_F(SwitchParser, StartsAtTheGivenPositionAndHandlesNoArguments) {
    std::string a = "/e=3", b = "/e=4";
    // There is no null pointer at the end here, so only the count passed to getpar bounds the
    // array.
    char* argv[] = {&a[0], &b[0]};
    int16_t position = 1;
    // The last parameter is the total count, not the number left from the position: with position
    // 1 and count 2, one argument is parsed.
    EXPECT_EQ(getpar(settings_table, argv, &position, 2), 0);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(number("errorlevel"), 4);
    position = 0;
    EXPECT_EQ(getpar(settings_table, argv, &position, 0), 0);
    EXPECT_EQ(position, 0);
}

TEST_F(SwitchParser, CutsLongNamesAndMessagesAt255) {
    // The copy holds 255 characters of the argument, the message 255 in all.
    const std::string name(300, 'k');
    const Parse p = run(settings_table, {"/" + name});
    EXPECT_EQ(p.result, -102);
    // The text before the name takes 27 characters, so 255 leaves room for 228 of the k's, and the
    // closing quote is cut off too.
    const std::string full = "Unknown switch specified: '" + name.substr(0, 255) + "'";
    EXPECT_EQ(std::string(getpar_message), full.substr(0, 255));
}

TEST_F(SwitchParser, AnExactNameHasNoPrecedence) {
    int16_t a = 0, b = 0;
    const SwitchDef table[] = {
        {"key", SW_VALUE | SW_SIGNED, &a, 2, 0, nullptr, nullptr},
        {"keyboard", SW_VALUE | SW_SIGNED, &b, 2, 0, nullptr, nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
    };
    // "key" begins both names, so the switch is ambiguous and nothing is stored; "keyb" fits the
    // second row alone.
    EXPECT_EQ(run(table, {"/key=1"}).result, -101);
    EXPECT_STREQ(getpar_message, "Ambiguos switch specified: 'key'");
    EXPECT_EQ(run(table, {"/keyb=2"}).result, 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
}

TEST_F(SwitchParser, NoFormsWithSeveralOnOffRows) {
    // The three rows share one variable with a bit each, so every step also shows that the other
    // rows' bits survive: 1 + 2 + 4 = 7, then 6 without alpha, then 2 without notify.
    uint16_t flags = 0;
    const SwitchDef table[] = {
        {"alpha", SW_ONOFF, &flags, 2, 0x0001, nullptr, nullptr},
        {"beta", SW_ONOFF, &flags, 2, 0x0002, nullptr, nullptr},
        // Its name begins with "no": the plain match comes first, and the
        // row counts once even though its "no" form matches "no" too.
        {"notify", SW_ONOFF, &flags, 2, 0x0004, nullptr, nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
    };
    EXPECT_EQ(run(table, {"/a", "/b", "/notify"}).result, 0);
    EXPECT_EQ(flags, 7);
    EXPECT_EQ(run(table, {"/noa"}).result, 0);
    EXPECT_EQ(flags, 6);
    EXPECT_EQ(run(table, {"/nonot"}).result, 0);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(run(table, {"/not"}).result, 0);  // plain: notify
    EXPECT_EQ(flags, 6);
    // After "no" the candidate is empty and begins every on/off name, so several rows match. With
    // the settings table the same switch is accepted, because just one row matches there.
    EXPECT_EQ(run(table, {"/no"}).result, -101);  // notify plainly, alpha and beta in "no" form
    EXPECT_STREQ(getpar_message, "Ambiguos switch specified: 'no'");
    EXPECT_EQ(flags, 6);
}

TEST_F(SwitchParser, StoresByTheRowsSize) {
    // Each variable sits between guard bytes, which must stay as they are.
    uint8_t b[3] = {0xEE, 0, 0xEE};
    uint16_t w[3] = {0xEEEE, 0, 0xEEEE};
    uint32_t d[3] = {0xEEEEEEEE, 0, 0xEEEEEEEE};
    // The bits set beforehand lie outside the rows' masks and must survive. The masks are wider
    // than the first two variables, and only their low part counts: 0x10 with the low byte 0x81 of
    // 0xFF81 gives 0x91.
    uint8_t bits8[3] = {0xEE, 0x10, 0xEE};
    uint16_t bits16[3] = {0xEEEE, 0x0100, 0xEEEE};
    uint32_t bits32[3] = {0xEEEEEEEE, 0x00010000, 0xEEEEEEEE};
    char t[10];
    // The text field covers t[1] to t[8], leaving an 'x' on either side as its guard.
    memset(t, 'x', sizeof t);
    const SwitchDef table[] = {
        {"byte", SW_VALUE | SW_SIGNED, &b[1], 1, 0, nullptr, nullptr},
        {"word", SW_VALUE | SW_HEX, &w[1], 2, 0, nullptr, nullptr},
        {"dword", SW_VALUE | SW_HEX, &d[1], 4, 0, nullptr, nullptr},
        {"eight", SW_ONOFF, &bits8[1], 1, 0xFF81, nullptr, nullptr},
        {"sixteen", SW_ONOFF, &bits16[1], 2, 0xFFFF8001u, nullptr, nullptr},
        {"thirtytwo", SW_ONOFF, &bits32[1], 4, 0x80000001u, nullptr, nullptr},
        // The first of string, signed, hex decides.
        {"text", SW_VALUE | SW_STRING | SW_SIGNED | SW_HEX, &t[1], 8, 0, nullptr, nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
    };
    ASSERT_EQ(
        run(table, {"/byte=-2", "/word=123456", "/dword=123456789", "/eight", "/sixteen", "/thirtytwo", "/text=ab"})
            .result,
        0);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(w[1], 0x3456);  // the low 16 bits of 0x123456
    // Hexadecimal 123456789 needs 33 bits, so it saturates instead of keeping its low digits
    // 0x23456789.
    EXPECT_EQ(d[1], 0xFFFFFFFFu);
    EXPECT_EQ(bits8[1], 0x91);
    EXPECT_EQ(bits16[1], 0x8101);
    EXPECT_EQ(bits32[1], 0x80010001u);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[2], 0xEE);
    EXPECT_EQ(w[0], 0xEEEE);
    EXPECT_EQ(w[2], 0xEEEE);
    EXPECT_EQ(d[0], 0xEEEEEEEEu);
    EXPECT_EQ(d[2], 0xEEEEEEEEu);
    EXPECT_EQ(bits8[0], 0xEE);
    EXPECT_EQ(bits8[2], 0xEE);
    EXPECT_EQ(bits16[0], 0xEEEE);
    EXPECT_EQ(bits16[2], 0xEEEE);
    EXPECT_EQ(bits32[0], 0xEEEEEEEEu);
    EXPECT_EQ(bits32[2], 0xEEEEEEEEu);
    // The text: every byte of the field behind it is a terminator.
    EXPECT_EQ(std::string(t, 10), std::string("xab\0\0\0\0\0\0x", 10));

    // Clearing takes away the mask's bits alone, so each variable returns to its starting value.
    // 300 is 0x12C and leaves 0x2C in a byte, and the 8-byte text field keeps seven characters and
    // a terminator.
    ASSERT_EQ(run(table, {"/noeight", "/nosixteen", "/nothirtytwo", "/byte=300", "/text=abcdefghij"}).result, 0);
    EXPECT_EQ(bits8[1], 0x10);
    EXPECT_EQ(bits16[1], 0x0100);
    EXPECT_EQ(bits32[1], 0x00010000u);
    EXPECT_EQ(b[1], 300 & 0xFF);
    EXPECT_EQ(std::string(t, 10), std::string("xabcdefg\0x", 10));
}

TEST_F(SwitchParser, RowsThatCantStoreTheirValueAreReported) {
    // Decided: such a row is an error of its own, -104, reported when the
    // switch is used; nothing is written.
    uint8_t v[4] = {1, 2, 3, 4};
    char t[4] = {'a', 'b', 'c', 'd'};
    // Each row has one defect: no value type, a width other than 1, 2 or 4, a text field with no
    // room for a terminator, or no variable at all.
    const SwitchDef table[] = {
        {"untyped", SW_VALUE, v, 2, 0, nullptr, nullptr},
        {"three", SW_VALUE | SW_SIGNED, v, 3, 0, nullptr, nullptr},
        {"zero", SW_VALUE | SW_HEX, v, 0, 0, nullptr, nullptr},
        {"bits", SW_ONOFF, v, 3, 1, nullptr, nullptr},
        {"empty", SW_VALUE | SW_STRING, t, 0, 0, nullptr, nullptr},
        {"nowhere", SW_VALUE | SW_SIGNED, nullptr, 2, 0, nullptr, nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr, nullptr},
    };
    const struct {
        const char* arg;
        const char* message;
    } cases[] = {
        {"/untyped=1", "Switch 'untyped' has an invalid definition"},
        {"/three=1", "Switch 'three' has an invalid definition"},
        {"/zero=1", "Switch 'zero' has an invalid definition"},
        {"/bits", "Switch 'bits' has an invalid definition"},
        {"/nobits", "Switch 'bits' has an invalid definition"},
        {"/empty=x", "Switch 'empty' has an invalid definition"},
        {"/nowhere=1", "Switch 'nowhere' has an invalid definition"},
    };
    for (const auto& c : cases) {
        const Parse p = run(table, {c.arg});
        EXPECT_EQ(p.result, GETPAR_BAD_ROW) << c.arg;
        EXPECT_EQ(getpar_error, GETPAR_BAD_ROW) << c.arg;
        // The message gives the row's name even for the "no" form, so /nobits reports 'bits'.
        EXPECT_STREQ(getpar_message, c.message);
    }
    // The explicit lengths make all four bytes count, as neither array ends in a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v), 4), std::string("\1\2\3\4", 4));
    EXPECT_EQ(std::string(t, 4), "abcd");
    // A missing value is told first.
    EXPECT_EQ(run(table, {"/untyped"}).result, GETPAR_NO_VALUE);
}

// split_args and trim.

struct SplitCase {
    const char* text;
    // How many entries split_args may fill. The last one takes the remaining text uncut, so "a b
    // c" with 2 gives "a" and "b c".
    uint16_t capacity;
    std::vector<std::string> args;
};

TEST(SplitArgs, CutsByItsQuotingRules) {
    // A blank ends an argument, and a comma after it then ends an empty one, so "a ,b" gives
    // three; a comma at the very end adds none. Inside quotes a doubled quote stands for one quote
    // character.
    const SplitCase cases[] = {
        {"a \"b c\",d", 64, {"a", "b c", "d"}},
        {"a ,b", 64, {"a", "", "b"}},
        {"a,,b", 64, {"a", "", "b"}},
        {"a , b", 64, {"a", "", "b"}},
        {"\"x\"\"y\"", 64, {"x\"y"}},
        {"ab\"c d\"e", 64, {"abc de"}},
        {"\"\"", 64, {""}},
        {"   ", 64, {}},
        {"", 64, {}},
        {" \t a\tb \t", 64, {"a", "b"}},
        {"a  \t b", 64, {"a", "b"}},
        {"a\nb", 64, {"a", "b"}},
        {"a,", 64, {"a"}},
        {"a, \t", 64, {"a"}},
        {"\"a,b;c\" d", 64, {"a,b;c", "d"}},
        {"\"a b", 64, {"a b"}},  // an open quote runs to the end
        {"\"a\"b\"c\"", 64, {"abc"}},
        {"\"a\"\"\"", 64, {"a\""}},
        {"/description=\"Mail; fax\" /key=F1", 64, {"/description=Mail; fax", "/key=F1"}},
        {"\"a\tb\",\"c\nd\"", 64, {"a\tb", "c\nd"}},
        {"a b c", 2, {"a", "b c"}},
        {"a b", 1, {"a b"}},
        {"a, b ,c", 3, {"a", "b", ",c"}},
        {"a b", 0, {}},  // decided: no room, nothing split
    };
    for (const auto& c : cases) {
        std::string buffer = c.text;
        // The extra zero makes buffer.size() count a terminator, so an empty argument pointing at
        // the end of the text still passes the range check below.
        buffer.push_back('\0');
        char* argv[64];
        for (auto& a : argv) a = nullptr;
        const int16_t n = split_args(&buffer[0], argv, c.capacity);
        // Must stop the test on a mismatch, because the loop below indexes c.args by n.
        ASSERT_EQ(n, static_cast<int16_t>(c.args.size())) << c.text;
        for (int i = 0; i < n; ++i) {
            // The arguments are pointers into the caller's buffer, not copies, so they last only
            // as long as it does.
            EXPECT_GE(argv[i], &buffer[0]) << c.text;
            EXPECT_LT(argv[i], &buffer[0] + buffer.size()) << c.text;
            EXPECT_EQ(std::string(argv[i]), c.args[i]) << c.text << " argument " << i;
        }
        // Keeps argv[n] inside the array. With a capacity of 1 or 2, the entry checked is the one
        // just past the allowed room.
        if (n < 64) {
            EXPECT_EQ(argv[n], nullptr) << c.text << ": written beyond the count";
        }
    }
}

TEST(SplitArgs, FillsTheWholeCapacity) {
    std::string buffer;
    for (int i = 0; i < 70; ++i) buffer += "/x" + std::to_string(i) + " ";
    char* argv[64];
    // 70 arguments meet 64 entries: entry 62 is still cut off properly, while entry 63 holds
    // "/x63" and everything after it.
    ASSERT_EQ(split_args(&buffer[0], argv, 64), 64);
    EXPECT_STREQ(argv[62], "/x62");
    EXPECT_EQ(std::string(argv[63]).substr(0, 10), "/x63 /x64 ");
}

TEST(Trim, DropsBlanksAndTabsOnly) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"  a b \t", "a b"}, {"\t\t", ""}, {"", ""}, {"a\n", "a\n"}, {" \va", "\va"}, {"\ra \r", "\ra \r"},
    };
    for (const auto& c : cases) {
        std::string buffer = c.text;
        EXPECT_STREQ(trim(&buffer[0]), c.result) << c.text;
    }
    char buffer[] = "  x  ";
    // The result points into the same buffer, past the leading blanks, which stay in place; both
    // trailing blanks are overwritten with zeros. A caller that needs the start of the buffer must
    // keep its own pointer.
    EXPECT_EQ(trim(buffer), buffer + 2);
    EXPECT_EQ(std::string(buffer, 5), std::string("  x\0\0", 5));
}

}  // namespace
