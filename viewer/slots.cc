// The slots of the data files of one picture: each file opened once (a
// name given twice, or "-" twice, shares the first one's data), and what
// cannot be read from its start again copied into a temporary file that
// every pass reads.
#include "viewer/slots.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

// The copy of a pipe goes through this buffer.
static constexpr int SPOOL_BLOCK = 64 * 1024;
static char spool_buffer[SPOOL_BLOCK];

namespace {

// A data file of the picture.
struct plot_file {
  // Where a pass starts: 0, or where standard input stood when it is a
  // file.
  std::int64_t start = 0;
  const char* name = nullptr;  // as the command line gave it
  int fd = -1;
  bool owned = false;  // standard input itself is not closed
  bool standard_input = false;
  header_facts header;
};

}  // namespace

static plot_file plot_files[MAX_DATA_FILES];
static const char* spool_folder_name = "/tmp";

const char* spool_folder() {
  return spool_folder_name;
}

static void close_slot(plot_file* file) {
  if (file->fd >= 0 && file->owned) {
    close_file(file->fd);
  }
  *file = plot_file{};
}

// Copies the data, from where it stands to its end, into an unnamed
// temporary file, and reads from that file from now on.
static open_outcome spool_data(plot_file* file) {
  int spool_fd = create_spool_file(&spool_folder_name);
  if (spool_fd < 0) {
    return OPEN_SPOOL_FAILED;
  }
  // A file size limit shows as a write that fails, not as a signal.
  ignore_file_size_signal();
  open_outcome outcome = OPENED;
  while (outcome == OPENED) {
    long got = read_bytes(file->fd, spool_buffer, SPOOL_BLOCK);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      outcome = errno == EINTR ? OPENED : OPEN_READ_FAILED;
      continue;
    }
    for (long done = 0; done < got && outcome == OPENED;) {
      long written = write_bytes(spool_fd, spool_buffer + done,
                                 static_cast<std::size_t>(got - done));
      if (written > 0) {
        done += written;
      } else if (written == 0 || errno != EINTR) {
        outcome = OPEN_SPOOL_FAILED;
      }
    }
  }
  restore_file_size_signal();
  bool standard_input = file->standard_input;
  const char* name = file->name;
  close_slot(file);
  if (outcome != OPENED) {
    close_file(spool_fd);
    return outcome;
  }
  file->fd = spool_fd;
  file->owned = true;
  file->start = 0;
  file->standard_input = standard_input;
  file->name = name;
  return OPENED;
}

open_outcome open_plot_file(int slot, const char* name) {
  plot_file* file = &plot_files[slot];
  close_slot(file);
  // A name given before is that file's data again: opened once, it is
  // read from its start on every pass (a FIFO would wait for a second
  // writer if it were opened again).
  for (int other = 0; other < slot; ++other) {
    if (plot_files[other].fd >= 0 && plot_files[other].name != nullptr &&
        std::strcmp(plot_files[other].name, name) == 0) {
      *file = plot_file{};
      file->fd = plot_files[other].fd;
      file->start = plot_files[other].start;
      file->standard_input = plot_files[other].standard_input;
      file->name = name;
      return OPENED;
    }
  }
  file->name = name;
  if (std::strcmp(name, "-") == 0) {
    file->fd = STANDARD_INPUT;
    file->owned = false;
    file->standard_input = true;
  } else {
    file->fd = open_input_file(name);
    file->owned = true;
  }
  if (file->fd < 0) {
    *file = plot_file{};
    return OPEN_FAILED;
  }
  // Reading a terminal would wait for the keyboard.
  if (is_terminal(file->fd)) {
    return OPEN_TERMINAL;
  }
  // A pipe, a FIFO or a socket can be read only once.
  file->start = file_offset(file->fd);
  if (file->start < 0 && errno == EBADF) {
    return OPEN_FAILED;  // standard input closed
  }
  return file->start >= 0 ? OPENED : spool_data(file);
}

int slot_descriptor(int slot) {
  return plot_files[slot].fd;
}

std::int64_t slot_start(int slot) {
  return plot_files[slot].start;
}

header_facts* slot_header(int slot) {
  return &plot_files[slot].header;
}

const char* header_field_name(int slot, int axis) {
  return plot_files[slot].header.names[axis == 0 ? 0 : 1];
}

void close_plot_files() {
  // A slot that shares standard input's copy does not own it.
  for (plot_file& file : plot_files) {
    close_slot(&file);
  }
}
