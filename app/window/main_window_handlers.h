// The main window's own event handlers. Window thread.
#pragma once

namespace lunvek {

class MainWindow;

// Resets the flags and sets our version date.
void handle_main_window_created(MainWindow& window);
// Once the window's first frame is drawn: starts the hot-search and version-check workers. Started any sooner,
// their threads, the network library and its TLS set-up would compete with that frame for the processor.
void handle_main_window_drawn(MainWindow& window);
// Only the first click after start-up empties the keyword box.
void handle_keyword_box_click(MainWindow& window);
// An empty keyword gets a message box; any other starts a further search worker.
void handle_search_click(MainWindow& window);
// Opens the maker's home page; the link then opens it a second time by its own action.
void handle_home_link_click(MainWindow& window);

}  // namespace lunvek
