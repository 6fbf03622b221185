/*
 * Plays a volume through libdvdnav with a list of presses and records the state it ends in, for
 * comparison with the project's own navigator. Each pass of the loop in Run either takes the next
 * press, once the navigator is ready for it, or fetches one block or event. Time is counted from
 * the NAV packets, not from a real clock, so a run goes as fast as blocks can be read. The final
 * state is read from the open handle just before it is closed.
 */
#include "DvdnavPeer.h"

#include <sstream>

#include <dvdnav/dvdnav.h>

namespace fwtest {

namespace {

// The place in the list is the bit number, so the order must stay. Stop, next program and root
// menu call are at 3, 7 and 11: prohibiting these three gives 0x8 + 0x80 + 0x800 = 0x888.
uint32_t Mask(const user_ops_t& u)
{
    const unsigned bits[] = {u.title_or_time_play, u.chapter_search_or_play, u.title_play, u.stop,
                             u.go_up, u.time_or_chapter_search, u.prev_or_top_pg_search,
                             u.next_pg_search, u.forward_scan, u.backward_scan, u.title_menu_call,
                             u.root_menu_call, u.subpic_menu_call, u.audio_menu_call,
                             u.angle_menu_call, u.chapter_menu_call, u.resume,
                             u.button_select_or_activate, u.still_off, u.pause_on,
                             u.audio_stream_change, u.subpic_stream_change, u.angle_change,
                             u.karaoke_audio_pres_mode_change, u.video_pres_mode_change};
    uint32_t m = 0;
    for (unsigned i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
        if (bits[i])
            m |= 1u << i;
    }
    return m;
}

// These presses need a highlight to act on, so Run holds them back until the current NAV packet
// has buttons.
bool IsButtonPress(const std::string& p)
{
    return p == "up" || p == "down" || p == "left" || p == "right" || p == "activate" || p.rfind("button:", 0) == 0;
}

} // namespace

bool TDvdnavPeer::Run(const std::string& volume, const std::string& presses, int64_t limitMs)
{
    std::vector<std::string> list;
    {
        std::stringstream ss(presses);
        std::string item;
        while (std::getline(ss, item, ','))
            if (!item.empty())
                list.push_back(item);
    }
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, volume.c_str()) != DVDNAV_STATUS_OK) {
        LastError = "libdvdnav cannot open " + volume;
        return false;
    }
    dvdnav_set_readahead_flag(nav, 1);
    dvdnav_set_PGC_positioning_flag(nav, 0);
    // One DVD block is 2048 bytes; libdvdnav also puts the data of its events here, as the still
    // event below shows.
    static uint8_t buf[2048];
    size_t next = 0;
    // Starts at 1 so that the first press need not wait for a block to be played.
    int blocksSincePress = 1;
    bool waiting = false, stopped = false;
    int64_t clockMs = 0, waitUntil = -1;   // the playing time of the VOBUs, as the NAV packets give it
    // Bounds the loop for discs that play in circles; presses and events count as passes too.
    const int64_t maxBlocks = 20'000'000;
    for (int64_t guard = 0; guard < maxBlocks; ++guard) {
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        // The low two bits of hli_ss are 0 when the packet carries no highlight information.
        const bool buttons = pci != nullptr && (pci->hli.hl_gi.hli_ss & 3) != 0 && pci->hli.hl_gi.btn_ns > 0;
        if (next < list.size()) {
            const std::string& p = list[next];
            bool ready = IsButtonPress(p) ? buttons && blocksSincePress > 0 : blocksSincePress > 0 || waiting;
            if (p.rfind("wait:", 0) == 0) {
                // As long as the VOBUs played since the wait began last (nothing plays in a still).
                if (waitUntil < 0)
                    waitUntil = clockMs + int64_t(std::stod(p.substr(5)) * 1000);
                // An endless still also ends the wait, because the clock no longer moves there.
                ready = clockMs >= waitUntil || waiting;
                if (ready) {
                    // Cleared so that the next wait counts from its own start. Nothing was sent to
                    // the navigator, so the following press may be taken at once.
                    waitUntil = -1;
                    ++next;
                    continue;
                }
            }
            if (ready) {
                dvdnav_status_t st = DVDNAV_STATUS_OK;
                if (p == "menu") st = dvdnav_menu_call(nav, DVD_MENU_Root);
                else if (p == "title-menu") st = dvdnav_menu_call(nav, DVD_MENU_Title);
                else if (p == "up") st = dvdnav_upper_button_select(nav, pci);
                else if (p == "down") st = dvdnav_lower_button_select(nav, pci);
                else if (p == "left") st = dvdnav_left_button_select(nav, pci);
                else if (p == "right") st = dvdnav_right_button_select(nav, pci);
                else if (p == "activate") st = dvdnav_button_activate(nav, pci);
                else if (p.rfind("button:", 0) == 0) st = dvdnav_button_select(nav, pci, std::stoi(p.substr(7)));
                else if (p == "next") st = dvdnav_next_pg_search(nav);
                else if (p == "prev") st = dvdnav_prev_pg_search(nav);
                else if (p == "resume") st = dvdnav_menu_call(nav, DVD_MENU_Escape);
                else if (p == "return") st = dvdnav_go_up(nav);
                else {
                    LastError = "unknown press " + p;
                    dvdnav_close(nav);
                    return false;
                }
                (void)st;
                // A press is used up whether or not libdvdnav accepted it. The next one then waits
                // for a new block, so in "activate,next" the skip applies to the title and not to
                // the menu being left.
                ++next;
                blocksSincePress = 0;
                waiting = false;
                continue;
            }
        } else if (waiting || (buttons && blocksSincePress > 0)) {
            // With no presses left, the run ends where a viewer would have to act: in an endless
            // still or at a menu with buttons.
            break;
        }
        // The clock moves by whole VOBUs, so the run may end a little past the limit.
        if (limitMs > 0 && clockMs >= limitMs)
            break;
        int event = 0, len = 0;
        if (dvdnav_get_next_block(nav, buf, &event, &len) != DVDNAV_STATUS_OK) {
            LastError = dvdnav_err_to_string(nav);
            // A read error counts as a stop: Run still returns true, with the domain "stop" and
            // the reason in LastError.
            stopped = true;
            break;
        }
        switch (event) {
        case DVDNAV_BLOCK_OK:
            ++BlockCount;
            ++blocksSincePress;
            break;
        case DVDNAV_STILL_FRAME: {
            const auto* still = reinterpret_cast<dvdnav_still_event_t*>(buf);
            // Length 0xff means a still without end. Shorter ones are skipped at once and add
            // nothing to clockMs.
            if (still->length < 0xff) {
                dvdnav_still_skip(nav);
            } else {
                waiting = true;
                // Ends the run if no press is left or the next one needs buttons that are not
                // there; otherwise the next pass can take the press because waiting is set.
                if (next >= list.size() || (IsButtonPress(list[next]) && !buttons))
                    goto done;
            }
            break;
        }
        case DVDNAV_NAV_PACKET:
            // Fetched again because pci was read before this packet arrived.
            if (const pci_t* packet = dvdnav_get_current_nav_pci(nav)) {
                const pci_gi_t& g = packet->pci_gi;
                // The times are in 90 kHz ticks: a VOBU of 43200 ticks adds 480 ms. The comparison
                // keeps the unsigned difference from wrapping around.
                clockMs += g.vobu_e_ptm > g.vobu_s_ptm ? (g.vobu_e_ptm - g.vobu_s_ptm) / 90 : 0;
            }
            break;
        case DVDNAV_WAIT:
            // Nothing is decoded, so there are no buffers to drain before going on.
            dvdnav_wait_skip(nav);
            break;
        case DVDNAV_STOP:
            stopped = true;
            // A break would leave only the switch, not the loop.
            goto done;
        default:
            break;
        }
    }
done:
    // Clears the state of an earlier run; after a stop, everything but the domain keeps these
    // defaults.
    Final = TPeerState{};
    int32_t title = 0, part = 0;
    if (stopped) {
        Final.Domain = "stop";
    } else {
        Final.Domain = dvdnav_is_domain_fp(nav) ? "first-play" : dvdnav_is_domain_vmgm(nav) ? "vmg-menu"
                       : dvdnav_is_domain_vtsm(nav) ? "vts-menu" : dvdnav_is_domain_vts(nav) ? "title" : "stop";
        if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && Final.Domain == "title") {
            Final.Title = title;
            Final.Chapter = part;
        }
        int32_t button = 0;
        dvdnav_get_current_highlight(nav, &button);
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        Final.Buttons = pci != nullptr && (pci->hli.hl_gi.hli_ss & 3) != 0 ? pci->hli.hl_gi.btn_ns : 0;
        // The highlight number can outlast its menu, so it counts only while there are buttons.
        Final.Button = Final.Buttons > 0 ? button : 0;
        Final.Audio = dvdnav_get_active_audio_stream(nav);
        Final.Subpicture = dvdnav_get_active_spu_stream(nav);
        Final.Uops = Mask(dvdnav_get_restrictions(nav));
    }
    dvdnav_close(nav);
    return true;
}

} // namespace fwtest
