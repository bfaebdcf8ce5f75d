// The error for what the system answers (an errno value) when a file or a standard stream
// fails. Internal to the channels.
#pragma once

#include <cerrno>

#include "format/io_error.h"

namespace nk {

inline IoError open_error(int error) {
  switch (error) {
    case EISDIR:
      return IoError::is_directory;
    case EACCES:
    case EPERM:
    case EROFS:
      return IoError::no_permission;
    default:
      return IoError::cannot_open;
  }
}

inline IoError write_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return IoError::disk_full;
    // EFBIG (a write beyond the file-size limit) is a refused write, the disk has room.
    default:
      return IoError::write_failed;
  }
}

}  // namespace nk
