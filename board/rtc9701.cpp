/*
 * Models the chip as a bit-serial state machine: each set_clock call with level 1 takes one bit
 * from data_in, first gathering a four-bit command, then an address, then moving data between
 * shift_data and either time_regs or eeprom. Callers therefore set the data line before raising
 * the clock. Raising deselect drops a transfer in progress but leaves the stored time and EEPROM
 * words alone. Apart from this traffic, tick advances the same time_regs in BCD. Saved state
 * carries the serial position with both stores, so a restored transfer resumes where it stood.
 */
#include "board/rtc9701.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "core/host_time.h"
#include "core/scheduler.h"
#include "core/state_io.h"

namespace {

// Month lengths in BCD, January to December.
constexpr uint8_t month_days[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};

// Repairs a BCD byte after a step of one: 0x59 + 1 gives 0x5A, which becomes 0x60. The low digit
// is cleared rather than corrected, so larger steps would lose their remainder.
void adjust_bcd(uint8_t &v) {
    if ((v & 0x0F) > 9)
        v = uint8_t((v + 0x10) & 0xF0);
}

// 45 becomes 0x45. Clamping keeps both digits decimal, so 120 gives 0x99.
uint8_t to_bcd(int v) {
    v = std::clamp(v, 0, 99);
    return uint8_t(((v / 10) << 4) | (v % 10));
}

// The length of a BCD month.  Months a game or a state may hold outside
// 0x01-0x12 get 31 days, so the day still rolls over into a valid month.
uint8_t month_length(uint8_t month) {
    // BCD 0x12 gives 2 + 10 - 1 = 11, December; 0x00 gives -1 and takes the fallback.
    int index = (month & 0x0F) + (month >= 0x10 ? 10 : 0) - 1;
    return index >= 0 && index < 12 ? month_days[index] : 0x31;
}

// Highest bit_count each serial state reaches before it wraps.
uint32_t last_count(uint8_t state) {
    // Each value is one less than the clocks a state takes, because the final clock sets the
    // counter back to 0: 4 for a command, 12 + 16 = 28 for an EEPROM word, 4 + 8 = 12 for a
    // register.
    switch (state) {
    case RTC_COMMAND:
        return 3;
    case RTC_EEPROM_READ:
    case RTC_EEPROM_WRITE:
        return 27;
    default:
        return 11;
    }
}

}  // namespace

rtc_date_time rtc_host_local_time(void *) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    host_local_time(now, tm);
    rtc_date_time t;
    // std::tm counts years from 1900 and months and weekdays from 0, with Sunday 0, hence the
    // offsets.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday + 1;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = std::min(tm.tm_sec, 59);  // a leap second shows as :59
    return t;
}

// A null timer leaves the clock unticked but still resets the protocol. Address and shift fields
// need no clearing here, since begin_access zeroes them before a transfer uses them.
void rtc9701_device::start(sched_timer *timer, uint32_t count) {
    tick_timer = timer;
    if (timer) {
        emu_time period = emu_time::from_hz(double(count) / 32768.0);
        timer->adjust(period, 0, period);
    }
    serial_state = RTC_COMMAND;
    bit_count = 0;
    command = 0;
}

void rtc9701_device::load_nvram(const uint8_t *image, size_t length) {
    if (!image || length != RTC_EEPROM_BYTES) {
        nvram_default();
        return;
    }
    // Words are stored low byte first, matching save_nvram: bytes 0x34, 0x12 load as 0x1234.
    for (int i = 0; i < 256; i++)
        eeprom[i] = uint16_t(image[2 * i] | (image[2 * i + 1] << 8));
}

void rtc9701_device::save_nvram(std::vector<uint8_t> &out) const {
    out.resize(RTC_EEPROM_BYTES);
    for (int i = 0; i < 256; i++) {
        out[size_t(2 * i)] = uint8_t(eeprom[i]);
        out[size_t(2 * i + 1)] = uint8_t(eeprom[i] >> 8);
    }
}

void rtc9701_device::nvram_default() {
    for (uint16_t &w : eeprom)
        w = 0xFFFF;
}

void rtc9701_device::set_time(int year, int month, int day, int weekday, int hour, int minute, int second) {
    time_regs[RTC_SECOND] = to_bcd(second);
    time_regs[RTC_MINUTE] = to_bcd(minute);
    time_regs[RTC_HOUR] = to_bcd(hour);
    time_regs[RTC_DAY] = to_bcd(day);
    // weekday 1-7; anything else is taken round the week instead of
    // shifting by a negative or oversized count
    int wd = ((weekday - 1) % 7 + 7) % 7;
    // Weekday 1 gives 0x01 and 7 gives 0x40; 0 wraps to 6 and also gives 0x40.
    time_regs[RTC_WEEKDAY] = uint8_t(1u << wd);
    time_regs[RTC_MONTH] = to_bcd(month);
    // The second remainder keeps negative years in 0-99: -1 becomes 99.
    time_regs[RTC_YEAR] = to_bcd(((year % 100) + 100) % 100);
}

void rtc9701_device::tick() {
    uint8_t &sec = time_regs[RTC_SECOND];
    uint8_t &min = time_regs[RTC_MINUTE];
    uint8_t &hour = time_regs[RTC_HOUR];
    uint8_t &day = time_regs[RTC_DAY];
    uint8_t &weekday = time_regs[RTC_WEEKDAY];
    uint8_t &month = time_regs[RTC_MONTH];
    uint8_t &year = time_regs[RTC_YEAR];

    // Carries run from seconds upward, and each register is adjusted before its limit test,
    // because the tests compare BCD digits: 0x5A would not yet read as sixty.
    sec++;
    adjust_bcd(sec);
    if ((sec >> 4) >= 6) {
        sec = 0;
        min++;
    }
    adjust_bcd(min);
    if ((min >> 4) >= 6) {
        min = 0;
        hour++;
    }
    adjust_bcd(hour);
    if (hour > 0x23) {
        hour = 0;
        day++;
        weekday = uint8_t(weekday << 1);
    }
    if (weekday & 0x80)
        weekday = 1;  // Saturday is followed by Sunday
    adjust_bcd(day);

    uint8_t length = month_length(month);
    // The leap test looks at the BCD byte itself, as the chip does.
    if ((year & 3) == 0 && month == 0x02) {
        // February in a leap year allows 0x29; the next tick turns 0x2A into 0x30, which exceeds
        // it and gives 1 March.
        if (day > length + 1) {
            month = 0x03;
            day = 1;
        }
    } else if (day > length) {
        day = 1;
        month++;
        // September's 0x09 steps to 0x0A and becomes 0x10; December's 0x12 steps to 0x13 and wraps
        // to January with a year carry.
        if ((month & 0x0F) > 9) {
            month = 0x10;
        } else if (month > 0x12) {
            month = 1;
            year++;
        }
    }
    adjust_bcd(year);
    // 0x99 steps to 0x9A, is adjusted to 0xA0 and wraps to 0x00.
    if ((year >> 4) >= 0xA)
        year = 0;
}

// Register numbers on the wire put the weekday before the day, while time_regs stores them the
// other way round, so a number must not be used directly as an index. write_register's slot table
// has to keep the same mapping.
uint8_t rtc9701_device::register_value(uint32_t number) const {
    switch (number) {
    case 0:
        return time_regs[RTC_SECOND];
    case 1:
        return time_regs[RTC_MINUTE];
    case 2:
        return time_regs[RTC_HOUR];
    case 3:
        return time_regs[RTC_WEEKDAY];
    case 4:
        return time_regs[RTC_DAY];
    case 5:
        return time_regs[RTC_MONTH];
    case 6:
        return time_regs[RTC_YEAR];
    case 7:
        return 0x20;
    default:
        return 0;
    }
}

void rtc9701_device::write_register(uint32_t number, uint8_t value) {
    static constexpr int slot[7] = {RTC_SECOND, RTC_MINUTE, RTC_HOUR, RTC_WEEKDAY, RTC_DAY, RTC_MONTH, RTC_YEAR};
    // The byte is stored as received, with no BCD or range check; numbers from 7 up are ignored.
    if (number < 7)
        time_regs[slot[number]] = value;
}

void rtc9701_device::set_deselect(uint32_t level) {
    deselect = level;
    if (level) {
        serial_state = RTC_COMMAND;
        shift_data = 0;
        data_bits = 0;
        bit_count = 0;
        command = 0;
        addr_bits = 0;
        address = 0;
    }
}

uint32_t rtc9701_device::data_out() const {
    if (serial_state != RTC_REGISTER_READ && serial_state != RTC_EEPROM_READ)
        return 0;
    if (data_bits == 0 || data_bits > 16)
        return 0;
    // Bits leave highest first: with data_bits at 8, bit 7 is presented, and the next clock lowers
    // the count to show bit 6.
    return (shift_data >> (data_bits - 1)) & 1;
}

void rtc9701_device::set_clock(uint32_t level) {
    // No previous level is remembered, so every call with level 1 counts as a clock, even without
    // a 0 between.
    if (deselect || level != 1)
        return;
    uint32_t d = data_in & 1;
    // The number of this clock within the current transfer, counted from 1.
    uint32_t n = bit_count + 1;
    auto address_bit = [&] {
        address = (address << 1) | d;
        addr_bits++;
    };
    auto shift_out = [&] {
        if (data_bits)
            data_bits--;
    };
    auto shift_in = [&] {
        shift_data = uint16_t((shift_data << 1) | d);
        data_bits++;
    };
    auto begin_access = [&](uint8_t next) {
        serial_state = next;
        addr_bits = 0;
        address = 0;
        shift_data = 0;
        data_bits = 0;
    };

    switch (serial_state) {
    case RTC_COMMAND:
        command = (command << 1) | d;
        // The fourth bit completes the command. An unknown code keeps this state, so the next four
        // bits form a new command.
        if (bit_count >= 3) {
            bit_count = 0;
            switch (command & 0xF) {
            case 0x0:
                begin_access(RTC_REGISTER_WRITE);
                break;
            case 0x2:
                begin_access(RTC_EEPROM_WRITE);
                break;
            case 0x8:
                begin_access(RTC_REGISTER_READ);
                break;
            case 0xA:
                begin_access(RTC_EEPROM_READ);
                break;
            case 0x6:
                serial_state = RTC_DUMMY;
                break;
            default:
                break;
            }
            command = 0;
        } else {
            bit_count++;
        }
        break;
    case RTC_REGISTER_READ:
        bit_count = n;
        if (n <= 4) {
            address_bit();
            // The register is sampled on the last address clock, so its top bit is on data_out
            // before the fifth clock. Later ticks do not alter the byte being sent.
            if (n == 4) {
                shift_data = register_value(address & 0xFF);
                data_bits = 8;
            }
        } else {
            shift_out();
            // Only the counter restarts; the read state lasts until deselect, start or load_state
            // changes it.
            if (n >= 12)
                bit_count = 0;
        }
        break;
    case RTC_REGISTER_WRITE:
        bit_count = n;
        if (n <= 4) {
            address_bit();
        } else {
            shift_in();
            if (n >= 12) {
                bit_count = 0;
                // The register changes only on the twelfth clock, so a transfer cut short writes
                // nothing. Returning to the command state lets another command follow without a
                // deselect.
                write_register(address & 0xFF, uint8_t(shift_data));
                serial_state = RTC_COMMAND;
            }
        }
        break;
    case RTC_EEPROM_READ:
        bit_count = n;
        if (n <= 12) {
            address_bit();
            if (n == 12) {
                // The lowest of the twelve address bits is dropped and the next eight pick the
                // word: address 0x00A reads word 5.
                shift_data = eeprom[(address >> 1) & 0xFF];
                data_bits = 16;
            }
        } else {
            shift_out();
            if (n >= 28)
                bit_count = 0;
        }
        break;
    case RTC_EEPROM_WRITE:
        bit_count = n;
        if (n <= 12) {
            address_bit();
        } else {
            shift_in();
            if (n >= 28) {
                bit_count = 0;
                // shift_data is 16 bits wide, so it holds exactly the sixteen data bits when the
                // word is committed.
                eeprom[(address >> 1) & 0xFF] = shift_data;
                serial_state = RTC_COMMAND;
            }
        }
        break;
    case RTC_DUMMY:
        // Twelve clocks are swallowed with their data ignored before commands are accepted again.
        if (bit_count >= 11) {
            bit_count = 0;
            serial_state = RTC_COMMAND;
        } else {
            bit_count++;
        }
        break;
    default:
        break;
    }
}

namespace {

// The serial block of the state section: ten fields stored as u32, in this
// order; one list serves the writer and the reader.
template <typename D, typename F>
void visit_serial(D &r, F &&field) {
    field(r.data_in);
    field(r.deselect);
    field(r.reserved);
    field(r.serial_state);
    field(r.bit_count);
    field(r.command);
    field(r.addr_bits);
    field(r.address);
    field(r.shift_data);
    field(r.data_bits);
}

// Ten fields of four bytes; a change to visit_serial's list must change this too.
constexpr size_t RTC_SERIAL_BYTES = 40;

}  // namespace

void rtc9701_device::save_state(std::vector<uint8_t> &out) const {
    state_writer w(out);
    visit_serial(*this, [&](const auto &v) { w.write_u32(uint32_t(v)); });
    std::vector<uint8_t> image;
    // save_nvram resizes its vector and fills it from index 0, so it needs a scratch one rather
    // than `out`.
    save_nvram(image);
    w.write_bytes(image.data(), image.size());
    w.write_bytes(time_regs, sizeof time_regs);
}

void rtc9701_device::load_state(state_reader &in) {
    // Each block reads whole or as zeros; the next is read either way.
    uint8_t serial[RTC_SERIAL_BYTES];
    in.read_bytes(serial, sizeof serial);
    state_reader block(serial, sizeof serial);
    // narrower fields take the low bits of their u32
    visit_serial(*this, [&](auto &v) { v = static_cast<std::remove_reference_t<decltype(v)>>(block.read_u32()); });
    // This must come before the clamp below, which picks its limit by serial_state.
    if (serial_state > RTC_DUMMY) {
        serial_state = RTC_COMMAND;
        in.error = true;
    }
    // Keep the counters inside what the protocol reaches, so no later
    // shift or count runs past its field.
    bit_count = std::min(bit_count, last_count(serial_state));
    data_bits = std::min<uint32_t>(data_bits, 16);

    uint8_t image[RTC_EEPROM_BYTES];
    in.read_bytes(image, sizeof image);
    load_nvram(image, sizeof image);
    in.read_bytes(time_regs, sizeof time_regs);
}
