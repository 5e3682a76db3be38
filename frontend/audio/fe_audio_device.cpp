// The output device's life: what each event does in each state.
#include "frontend/audio/fe_audio_device.h"

#include "frontend/app/fe_pending.h"
#include "frontend/audio/fe_audio.h"
#include "frontend/fe_context.h"

#include <cstring>

namespace {

// The one record the whole life of the device runs on, shared through the context. The events
// below read its state, change it through lose() or opened(), and set retry_at, which the tick
// compares with the clock.
fe_audio_life &life = g_fe.audio_life;

bool is_lost(fe_audio_state s)
{
    return s == fe_audio_state::lost || s == fe_audio_state::stalled;
}

fe_audio_state state_after(fe_audio_opening o)
{
    switch (o) {
    case fe_audio_opening::named: return fe_audio_state::playing;
    case fe_audio_opening::on_default: return fe_audio_state::on_default;
    case fe_audio_opening::none: break;
    }
    return fe_audio_state::lost;
}

// Start time, try count and toast belong to the beginning of a loss. A failed retry, or a stalled
// device that is then removed, comes through here again and changes only the state, so one loss is
// timed and told once.
void lose(const char *said)
{
    const uint64_t now = fe_audio_ms();
    if (!is_lost(life.state)) {
        life.lost_at = now;
        life.tries = 0;
        fe_toast("%s", said);
    }
    life.state = fe_audio_state::lost;
}

// Must run once per loss: lost_at is not cleared, so a second call would count the same time
// again.
void loss_over()
{
    life.lost_ms += fe_audio_ms() - life.lost_at;
}

void say_back()
{
    fe_toast(FE_AUDIO_BACK_TEXT, life.state == fe_audio_state::playing && g_fe.settings.device[0]
                                     ? g_fe.settings.device
                                     : FE_AUDIO_DEFAULT_NAME);
}

// The state an open gave, and the loss it began or ended, said once.
void opened(fe_audio_opening o)
{
    // Read before the state changes below, as it decides whether this open ends a loss.
    const bool was_lost = is_lost(life.state);
    const uint64_t now = fe_audio_ms();
    // With 0 here no first push can look like progress; the stall time counts from took_at
    // instead.
    life.left_bytes = 0;
    life.took_at = now;
    life.drops_at_took = g_fe.audio_drops;
    if (o == fe_audio_opening::none) {
        lose(FE_AUDIO_LOST_TEXT);
        return;
    }
    life.state = state_after(o);
    if (was_lost) {
        loss_over();
        say_back();
    }
}

// A try of the event's own or the retries': the output opened anew, from
// the game's present moment, and kept paused under the menu.
void try_again()
{
    fe_audio_driver.close();
    fe_audio_driver.recount();
    if (fe_audio_restarts_at(++life.tries))
        fe_audio_driver.restart();
    // opened() announces only the end of a loss, so a move from the default to the named device is
    // announced here.
    const bool on_default = life.state == fe_audio_state::on_default;
    const fe_audio_opening o = fe_audio_driver.open(true);
    if (o != fe_audio_opening::none && g_fe.menu_open)
        fe_audio_pause(true);
    opened(o);
    if (on_default && life.state == fe_audio_state::playing)
        say_back();
}

} // namespace

bool fe_audio_restarts_at(uint32_t n)
{
    // True for tries 1 to 15, then 30, 45 and so on.
    return n <= FE_AUDIO_RESTARTS_EARLY || n % FE_AUDIO_RESTARTS_EARLY == 0;
}

bool fe_audio_fell_back(const char *forced, const char *current, const char *first)
{
    if (forced && forced[0])
        return false;
    return !current || !first || strcmp(current, first) != 0;
}

void fe_audio_device_open()
{
    fe_audio_driver.close();
    const fe_audio_opening o = fe_audio_driver.open(false);
    life.retry_at = fe_audio_ms() + FE_AUDIO_RETRY_MS;
    opened(o);
}

void fe_audio_device_removed()
{
    if (life.state == fe_audio_state::closed || life.state == fe_audio_state::lost)
        return;
    fe_audio_driver.close();
    lose(FE_AUDIO_LOST_TEXT);
    // Due at once, so the next tick tries without waiting.
    life.retry_at = fe_audio_ms();
}

void fe_audio_device_named_added()
{
    if (life.state == fe_audio_state::closed || life.state == fe_audio_state::playing)
        return;
    try_again();
    life.retry_at = fe_audio_ms() + FE_AUDIO_RETRY_MS;
}

void fe_audio_device_pushed(uint32_t before, uint32_t after)
{
    if (!fe_audio_device_takes())
        return;
    const uint64_t now = fe_audio_ms();
    // Less waiting than the last push left means the device took some: 8000 left and 6000 found is
    // progress, 8000 found again is not.
    if (before < life.left_bytes) {
        life.took_at = now;
        life.drops_at_took = g_fe.audio_drops;
    } else if (now - life.took_at >= FE_AUDIO_STALL_MS) {
        // What the cap turned away meanwhile was the device's silence, not a
        // timing problem.
        g_fe.audio_drops = life.drops_at_took;
        // Saved before lose() overwrites the state; the tick restores it on recovery.
        life.stalled_from = life.state;
        lose(FE_AUDIO_STALLED_TEXT);
        // Replaces the lost state that lose() set, because the device is still open.
        life.state = fe_audio_state::stalled;
        life.retry_at = now + FE_AUDIO_RETRY_MS;
    }
    life.left_bytes = after;
}

void fe_audio_device_tick()
{
    if (!is_lost(life.state) || fe_audio_ms() < life.retry_at)
        return;
    life.retry_at = fe_audio_ms() + FE_AUDIO_RETRY_MS;
    if (life.state == fe_audio_state::lost || !fe_audio_driver.tells_of_loss()) {
        try_again();
        return;
    }
    // Taking sound again, it plays on from now.
    if (fe_audio_queue.queued(g_fe.audio_device) < life.left_bytes) {
        loss_over();
        life.state = life.stalled_from;
        say_back();
        // Comes after the state is restored, since a flush leaves a stalled device's queue alone.
        fe_audio_flush();
    }
}

void fe_audio_device_close()
{
    fe_audio_driver.close();
    if (is_lost(life.state))
        loss_over();
    life.state = fe_audio_state::closed;
}

bool fe_audio_device_takes()
{
    return life.state == fe_audio_state::playing || life.state == fe_audio_state::on_default;
}

double fe_audio_lost_seconds()
{
    // A loss still running is added to the copy only, so asking repeatedly counts nothing twice.
    uint64_t ms = life.lost_ms;
    if (is_lost(life.state))
        ms += fe_audio_ms() - life.lost_at;
    return (double)ms / 1000.0;
}
