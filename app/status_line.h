// The two status lines of the setup layout, set from any thread: line 0
// the file being copied and the install's phase texts, line 1 the elapsed
// time. The main dialog hands this function to the engine as its status
// display (engine/background_copy.h).
#ifndef APP_STATUS_LINE_H
#define APP_STATUS_LINE_H

void SetStatusLine(const char* text, int line);

#endif
