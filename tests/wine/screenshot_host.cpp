// Opens one plug-in's statistics window with some traffic counted, for a screenshot:
//   kfw_screenshot <dll> fec|flipcount <depth text> <rect file> <done file>
// Writes "<left> <top> <width> <height>" of the window to the rect file once it is painted,
// then keeps dispatching messages until the done file exists (at most 60 s) and closes the
// plug-in.
#include "control_ids.h"
#include "test_host/window_probe.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kfw;

namespace {

// Frames through one station and back: `repaired` with one damaged nibble, `lost` beyond repair.
void fec_traffic(Station &s, int repaired, int lost) {
    Bytes body(40);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(0x30 + i);
    const Bytes frame = with_fcs(body);
    for (int i = 0; i < repaired + lost; ++i) {
        std::vector<Bytes> coded = unkiss(s.tx(kiss(frame)));
        if (coded.size() != 1)
            return;
        if (i < repaired)
            coded[0][3] ^= 0x08;
        else
            for (size_t k = 0; k < 16; ++k)
                coded[0][k] ^= static_cast<uint8_t>(0x11 * (k + 1));
        s.rx(kiss(coded[0]));
    }
}

// The worked example of the bit counter: 496 bits, 34 of them wrong.
void flipcount_traffic(Station &s) {
    const Bytes reference = with_fcs({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87});
    auto damaged = [](Bytes f, int bits) {
        for (int k = 0; k < bits; ++k)
            f[static_cast<size_t>(k / 8)] ^= static_cast<uint8_t>(1u << (k % 8));
        return f;
    };
    for (const Bytes &f :
         {damaged(reference, 3), reference, damaged(reference, 5), damaged(reference, 30),
          damaged(reference, 29), damaged(with_fcs(Bytes(10, 0x42)), 1)})
        frame_hook(s, f);
}

bool exists(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6 || (std::strcmp(argv[2], "fec") != 0 && std::strcmp(argv[2], "flipcount") != 0)) {
        std::fprintf(stderr, "usage: kfw_screenshot <dll> fec|flipcount <depth text> <rect file> "
                             "<done file>\n");
        return 2;
    }
    const bool fec = std::strcmp(argv[2], "fec") == 0;
    Host host;
    ContextProbe probe(host);
    Station station(argv[1], "screenshot");
    station.init(probe.context());
    const std::vector<HWND> windows = owned_windows(host.main_window());
    if (windows.size() != 1) {
        std::fprintf(stderr, "kfw_screenshot: the plug-in opened %u windows\n",
                     static_cast<unsigned>(windows.size()));
        return 1;
    }
    const HWND window = windows[0];
    if (fec) {
        if (argv[3][0] != '\0' && GetDlgItem(window, ids::FECWEAVE_DEPTH) != nullptr)
            type_into(GetDlgItem(window, ids::FECWEAVE_DEPTH), argv[3]);
        fec_traffic(station, 12, 3);
    } else {
        flipcount_traffic(station);
    }
    // Nothing but the window itself in its rectangle: no focus caret in a field.
    SetFocus(nullptr);
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump(window, 300);

    // Written under another name and renamed, so that the reader never sees half of it.
    const Box box = window_box(window);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%ld %ld %ld %ld\n", box.left, box.top,
                                box.width, box.height);
    const std::string partial = std::string(argv[4]) + ".part";
    const HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr)) {
        std::fprintf(stderr, "kfw_screenshot: cannot write %s\n", partial.c_str());
        return 1;
    }
    CloseHandle(file);
    MoveFileA(partial.c_str(), argv[4]);
    for (int waited = 0; waited < 60000 && !exists(argv[5]); waited += 50)
        pump(window, 50);
    station.close();
    return 0;
}
