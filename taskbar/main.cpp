// ZEVTicker: tickers of live quotes and headlines on a desktop tool bar.
#include "taskbar/tickerapp.h"

namespace {
taskbar::CLumeridgeApp theApplication;
}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
