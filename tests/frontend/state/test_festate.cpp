// FESTATE1 container: round trip, thumbnail, and a table of damaged,
// truncated, foreign and older images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/compress.h"
#include "frontend/fe_context.h"
#include "frontend/state/fe_state.h"
#include "tests/frontend/state/state_test_util.h"

namespace {

// Builds an image through fe_state_compose and hands it back as a vector. An empty frame becomes a
// null pointer, which is how a test asks for an image made without a picture. The buffer belongs
// to the caller and is released with std::free, so its bytes are copied out first.
std::vector<uint8_t> compose(uint32_t version, const fe_state_fields &f, const std::vector<uint32_t> &frame, int w,
                             int h, const std::vector<uint8_t> &payload) {
    size_t n = 0;
    uint8_t *img = fe_state_compose(version, f, frame.empty() ? nullptr : frame.data(), w, h, payload.data(),
                                    payload.size(), &n);
    EXPECT_NE(img, nullptr);
    std::vector<uint8_t> out(img, img + n);
    std::free(img);
    return out;
}

// What one call of fe_state_open gave, with the payload and the error text copied, so a test can
// look at them after the image and the buffer are gone.
struct opened {
    bool ok;
    std::string error;
    std::vector<uint8_t> payload;
    fe_slot_info info;
};

opened open_image(const std::vector<uint8_t> &img) {
    opened r{};
    char err[200] = "";
    size_t len = 0;
    const uint8_t *p = static_cast<const uint8_t *>(fe_state_open(img.data(), img.size(), &r.info, &len, err, sizeof err));
    // Success is told by the pointer, not by the length: an empty payload has length 0 and still
    // counts as opened.
    r.ok = p != nullptr;
    r.error = err;
    if (p) r.payload.assign(p, p + len);
    return r;
}

// Writes little-endian, low byte first: 0x12345678 becomes 78 56 34 12. Nothing checks the range,
// so at + 4 must lie within the image. The CRC is not touched; call reseal afterwards if the edit
// should get past the checksum.
void put32(std::vector<uint8_t> &img, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) img[at + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t> &img, size_t at, uint16_t v) {
    img[at] = uint8_t(v);
    img[at + 1] = uint8_t(v >> 8);
}
// Makes the checksum right again after an edit: the CRC covers everything but the last four bytes,
// which hold it. On a cut image it overwrites the last four bytes that remain. The image needs at
// least four bytes, or the subtraction wraps round.
void reseal(std::vector<uint8_t> &img) { put32(img, img.size() - 4, tb_crc32(img.data(), img.size() - 4)); }

class FestateTest : public ::testing::Test {
protected:
    state_test_game game;
    // fe_state_open is given no game to compare with, so the fake one has to be installed before
    // any image is opened.
    void SetUp() override { game.install(); }
    void TearDown() override { game.uninstall(); }

    // The id, build and fingerprint come from the installed game, so the image is accepted unless
    // a test changes something. The time and the frame counter are fixed numbers that the round
    // trip looks for again.
    fe_state_fields fields() const {
        return {game.adapter.id, game.adapter.build_version, game.fingerprint, 1700000000, 1234};
    }
    std::vector<uint8_t> image() { return compose(2, fields(), game.frame, 320, 240, game.payload); }
};

TEST_F(FestateTest, RoundTripKeepsHeaderThumbnailAndPayload) {
    std::vector<uint8_t> img = image();
    // 104 is 96 bytes of header, 4 of payload length and 4 of CRC; 38400 is the thumbnail, 160 x
    // 120 pixels of two bytes.
    ASSERT_EQ(img.size(), 104u + 38400u + game.payload.size());
    EXPECT_EQ(std::memcmp(img.data(), "FESTATE1", 8), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(img.data() + 12), "vtest");
    // The id field starts at 12 and takes 32 bytes, so the build field starts at 44.
    EXPECT_STREQ(reinterpret_cast<const char *>(img.data() + 44), "build-7");

    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.payload, game.payload);
    EXPECT_EQ(o.info.time, 1700000000);
    EXPECT_EQ(o.info.frame_counter, 1234u);
    EXPECT_EQ(o.info.thumb_width, 160);
    EXPECT_EQ(o.info.thumb_height, 120);

    // Thumbnail pixel (x, y) is the frame's (2x, 2y) in RGB565.
    for (int y = 0; y < 120; y += 7) {
        // Steps of 7 and 5 take a sample of the picture. For x = 5, y = 7 the source is frame[14 *
        // 320 + 10] and the stored pixel starts at byte 96 + 2 * 1125 = 2346.
        for (int x = 0; x < 160; x += 5) {
            uint32_t p = game.frame[size_t(2 * y) * 320 + size_t(2 * x)];
            uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Five, six and five bits are kept by dropping the low ones: 0x00FF8040 gives 31, 32
            // and 8, packed as 0xFC08.
            uint16_t want = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            size_t at = 96 + 2 * (size_t(y) * 160 + size_t(x));
            ASSERT_EQ(uint16_t(img[at] | img[at + 1] << 8), want) << x << "," << y;
        }
    }
}

TEST_F(FestateTest, TinyFrameStillGivesAOnePixelThumbnail) {
    // Halving rounds down but never below one: 1x240 gives 1x120, 320x1 gives 160x1, and both 1x1
    // and 0x0 give 1x1.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 240}, std::pair{320, 1}, std::pair{0, 0}}) {
        // At least one pixel is allocated, so that 0x0 still passes a real pointer; an empty
        // vector would turn into the no-frame case in compose.
        std::vector<uint32_t> frame(size_t(std::max(1, w * h)), 0x00FF8040);
        std::vector<uint8_t> img = compose(2, fields(), frame, w, h, game.payload);
        opened o = open_image(img);
        ASSERT_TRUE(o.ok) << w << "x" << h << ": " << o.error;
        EXPECT_EQ(o.info.thumb_width, std::max(1, w / 2));
        EXPECT_EQ(o.info.thumb_height, std::max(1, h / 2));
    }
}

TEST_F(FestateTest, EmptyPayloadAndNoFrameOpen) {
    std::vector<uint8_t> none;
    game.adapter.check_state = nullptr; // every payload that passes the container is taken
    // The size stays 320x240 although the frame pointer is null, so the composer must not read
    // pixels on the strength of the size alone.
    std::vector<uint8_t> img = compose(2, fields(), {}, 320, 240, none);
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.payload.empty());
}

TEST_F(FestateTest, OlderVersionWithShortIdOpens) {
    std::vector<uint8_t> img = compose(1, fields(), game.frame, 320, 240, game.payload);
    // Version 1 is 16 bytes shorter because its id field has 16 bytes instead of 32. The build
    // therefore starts at 12 + 16 = 28, and everything after it also lies 16 bytes earlier.
    ASSERT_EQ(img.size(), 88u + 38400u + game.payload.size());
    EXPECT_EQ(img[8], 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(img.data() + 12), "vtest");
    EXPECT_STREQ(reinterpret_cast<const char *>(img.data() + 28), "build-7");
    opened o = open_image(img);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.payload, game.payload);
    EXPECT_EQ(o.info.frame_counter, 1234u);
    EXPECT_EQ(o.info.thumb_width, 160);
}

TEST_F(FestateTest, AnyChangedByteIsCaught) {
    std::vector<uint8_t> good = image();
    // Each region of the file: magic, version, id, build, fingerprint, time,
    // frame counter, W, H, thumbnail, L, payload, CRC.
    struct row {
        size_t at;
        const char *region;
        const char *error;
    };
    // The thumbnail ends at 96 + 38400 and the four bytes of L follow it.
    size_t payload_at = 100 + 38400;
    const row rows[] = {
        {0, "magic", "not a save state"},
        {7, "magic end", "not a save state"},
        {8, "version", "file is damaged (checksum mismatch)"},
        {12, "id", "file is damaged (checksum mismatch)"},
        {44, "build", "file is damaged (checksum mismatch)"},
        {76, "fingerprint", "file is damaged (checksum mismatch)"},
        {80, "time", "file is damaged (checksum mismatch)"},
        {88, "frame counter", "file is damaged (checksum mismatch)"},
        {92, "W", "file is damaged (checksum mismatch)"},
        {94, "H", "file is damaged (checksum mismatch)"},
        {96 + 1000, "thumbnail", "file is damaged (checksum mismatch)"},
        {96 + 38400, "L", "file is damaged (checksum mismatch)"},
        {payload_at + 3, "payload", "file is damaged (checksum mismatch)"},
        {good.size() - 1, "CRC", "file is damaged (checksum mismatch)"},
    };
    // Flipping one bit guarantees a changed byte whatever was there. The expected errors also fix
    // the order of the checks: the magic comes before the CRC, and the CRC before the version,
    // since version 2 turned into 34 is reported as a checksum mismatch.
    for (const row &r : rows) {
        std::vector<uint8_t> img = good;
        img[r.at] ^= 0x20;
        opened o = open_image(img);
        EXPECT_FALSE(o.ok) << r.region;
        EXPECT_EQ(o.error, r.error) << r.region;
    }
}

TEST_F(FestateTest, ResealedDamageReachesTheDeeperChecks) {
    std::vector<uint8_t> good = image();
    size_t len_at = 96 + 38400;
    struct row {
        const char *what;
        // A plain function pointer takes only lambdas without captures, so each edit works out its
        // offsets from literals and the image it is given.
        void (*edit)(std::vector<uint8_t> &);
        const char *error;
    };
    // Each row must pass every check before the one it aims at. With W at 159 the thumbnail takes
    // 38160 bytes, so L is read 240 bytes too early, out of pixel data, and the sizes disagree. L
    // huge guards against a 32-bit sum: 38500 + 0xFFFFFFFF would wrap to 38499. The id without a
    // NUL must end with its field and not run on into the build at 44.
    const row rows[] = {
        {"version 3", [](std::vector<uint8_t> &i) { put32(i, 8, 3); }, "unsupported container version 3"},
        {"version 0", [](std::vector<uint8_t> &i) { put32(i, 8, 0); }, "unsupported container version 0"},
        {"foreign id of a known version",
         [](std::vector<uint8_t> &i) { std::memcpy(i.data() + 12, "vother\0", 7); },
         "state belongs to another game or version (Other Test Game)"},
        {"unknown id", [](std::vector<uint8_t> &i) { std::memcpy(i.data() + 12, "nobody\0", 7); },
         "state belongs to another game or version (nobody)"},
        {"id filling its field without a NUL", [](std::vector<uint8_t> &i) { std::memset(i.data() + 12, 'x', 32); },
         "state belongs to another game or version (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)"},
        {"an id with a line feed and an ESC",
         [](std::vector<uint8_t> &i) { std::memcpy(i.data() + 12, "x\n[19:00:00] FAKE\x1b]0", 21); },
         "state belongs to another game or version (x\n[19:00:00] FAKE\x1b]0)"},
        {"foreign fingerprint", [](std::vector<uint8_t> &i) { put32(i, 76, 0xDEADBEEF); },
         "state was made with a different ROM revision"},
        {"W 0", [](std::vector<uint8_t> &i) { put16(i, 92, 0); }, "file is damaged (thumbnail)"},
        {"H 1025", [](std::vector<uint8_t> &i) { put16(i, 94, 1025); }, "file is damaged (thumbnail)"},
        {"thumbnail past the end", [](std::vector<uint8_t> &i) { put16(i, 94, 1024); put16(i, 92, 1024); },
         "file is damaged (thumbnail)"},
        {"W smaller", [](std::vector<uint8_t> &i) { put16(i, 92, 159); }, "file is damaged (size mismatch)"},
        {"L one more", [](std::vector<uint8_t> &i) { put32(i, 96 + 38400, uint32_t(i.size() - 104 - 38400 + 1)); },
         "file is damaged (size mismatch)"},
        {"L huge", [](std::vector<uint8_t> &i) { put32(i, 96 + 38400, 0xFFFFFFFFu); }, "file is damaged (size mismatch)"},
        {"payload the game refuses", [](std::vector<uint8_t> &i) { i[100 + 38400] ^= 0xFF; },
         "This state belongs to another version, ROM revision or build of the runtime."},
    };
    (void)len_at;
    for (const row &r : rows) {
        std::vector<uint8_t> img = good;
        r.edit(img);
        // The reseal has to follow the edit; before it, every row would stop at the checksum.
        reseal(img);
        opened o = open_image(img);
        EXPECT_FALSE(o.ok) << r.what;
        EXPECT_EQ(o.error, r.error) << r.what;
    }
}

TEST_F(FestateTest, TruncatedImages) {
    std::vector<uint8_t> good = image();
    struct row {
        size_t length;
        bool sealed; // CRC recomputed over the cut image
        const char *error;
    };
    // Short lengths are reported without a valid CRC, so length is checked first. 90 is enough for
    // version 1's 88 bytes but not for version 2's 104, and is sealed to get as far as that
    // distinction. At 104 the header is whole but the thumbnail is not. The last row leaves room
    // for an empty payload exactly, while L still gives the full one.
    const row rows[] = {
        {0, false, "file is truncated"},
        {8, false, "file is truncated"},
        {87, false, "file is truncated"},
        {90, true, "file is truncated"},
        {103, true, "file is truncated"},
        {104, true, "file is damaged (thumbnail)"},
        {good.size() - 1, false, "file is damaged (checksum mismatch)"},
        {good.size() - 1, true, "file is damaged (size mismatch)"},
        {good.size() - 10, true, "file is damaged (size mismatch)"},
        {96 + 38400 + 8, true, "file is damaged (size mismatch)"},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> img(good.begin(), good.begin() + long(r.length));
        if (r.sealed) reseal(img);
        opened o = open_image(img);
        EXPECT_FALSE(o.ok) << r.length;
        EXPECT_EQ(o.error, r.error) << r.length;
    }
}

TEST_F(FestateTest, WithoutFingerprintOperationAnyRevisionOpens) {
    std::vector<uint8_t> img = image();
    put32(img, 76, 0x12345678);
    reseal(img);
    // With the operation gone there is nothing to compare the stored fingerprint with, so the
    // value that a game with one would refuse is let through. The payload check stays in place.
    game.adapter.rom_fingerprint = nullptr;
    EXPECT_TRUE(open_image(img).ok);
}

TEST_F(FestateTest, ErrorIsCutToTheCallersBuffer) {
    std::vector<uint8_t> img = image();
    std::memcpy(img.data() + 12, "nobody-with-a-long-name\0", 24);
    reseal(img);
    char err[12];
    // Filled with '#' so that the terminating NUL has to come from the call. Twelve bytes hold
    // eleven characters and the NUL, which cuts the message after "state belon".
    std::memset(err, '#', sizeof err);
    size_t len;
    EXPECT_EQ(fe_state_open(img.data(), img.size(), nullptr, &len, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "state belon");
}

} // namespace
