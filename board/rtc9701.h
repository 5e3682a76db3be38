#pragma once
// The RTC9701 serial real-time clock with its 512-byte EEPROM, reached
// through chip enable, clock and data-in lines and a data-out line.  Time is
// kept in seven BCD registers and counted once a second by the board's tick.
#include <cstddef>
#include <cstdint>
#include <vector>

struct sched_timer;
struct state_reader;

enum : uint8_t {
    RTC_COMMAND = 0,
    RTC_REGISTER_READ = 1,
    RTC_REGISTER_WRITE = 2,
    RTC_EEPROM_READ = 3,
    RTC_EEPROM_WRITE = 4,
    RTC_DUMMY = 5,
};

// Indexes of rtc9701_device::time_regs.
enum : int {
    RTC_SECOND = 0,
    RTC_MINUTE = 1,
    RTC_HOUR = 2,
    RTC_DAY = 3,
    RTC_WEEKDAY = 4,  // one-hot: bit 0 Sunday .. bit 6 Saturday
    RTC_MONTH = 5,
    RTC_YEAR = 6,     // last two digits
};

constexpr size_t RTC_EEPROM_BYTES = 512;
constexpr size_t RTC_STATE_BYTES = 559;

// A calendar time as the clock is set from it (month 1-12, weekday 1-7 with
// Sunday 1).
struct rtc_date_time {
    int year = 2000;
    int month = 1;
    int day = 1;
    int weekday = 7;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Where the board takes the time to set the clock at power-on.  The default
// reads the host's local time; tests put a fixed one in its place.
using rtc_time_source = rtc_date_time (*)(void *context);
rtc_date_time rtc_host_local_time(void *context = nullptr);

struct rtc9701_device {
    uint32_t data_in = 0;
    uint32_t deselect = 0;
    uint32_t reserved = 0;
    uint8_t serial_state = RTC_COMMAND;
    uint32_t bit_count = 0;
    uint32_t command = 0;
    uint32_t addr_bits = 0;
    uint32_t address = 0;
    uint16_t shift_data = 0;
    uint32_t data_bits = 0;
    uint16_t eeprom[256] = {};
    uint8_t time_regs[7] = {};
    sched_timer *tick_timer = nullptr;  // the board's, not owned

    // Arms the tick timer periodic at count / 32768 Hz (32768: once a
    // second) and starts the protocol afresh.
    void start(sched_timer *timer, uint32_t count);
    // Takes a 512-byte image; anything else (or null) erases to 0xFF.
    void load_nvram(const uint8_t *image, size_t length);
    void save_nvram(std::vector<uint8_t> &out) const;
    void nvram_default();
    void reset() {}

    void set_time(int year, int month, int day, int weekday, int hour, int minute, int second);
    void set_time(const rtc_date_time &t) { set_time(t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second); }
    void tick();

    void set_data_in(uint32_t level) { data_in = level; }
    void set_clock(uint32_t level);
    void set_deselect(uint32_t level);
    uint32_t data_out() const;

    void save_state(std::vector<uint8_t> &out) const;
    // Restores what save_state wrote.  Counters that would shift or count
    // past their field are clamped to the range the protocol uses; an
    // unknown serial state sets the reader's error flag and becomes 0.
    void load_state(state_reader &in);

private:
    uint8_t register_value(uint32_t number) const;
    void write_register(uint32_t number, uint8_t value);
};
