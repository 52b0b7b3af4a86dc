// What the Windows build shares between its console and process files.
#pragma once

#include <windows.h>

// True when `error`, from writing to a pipe, says that its reader has gone.
// Windows reports this as ERROR_BROKEN_PIPE or ERROR_NO_DATA; wine as
// ERROR_PIPE_NOT_CONNECTED.
inline bool isBrokenPipe(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}
