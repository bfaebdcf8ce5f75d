// Carries out the statements of the catalogue on the channels: the one way in which the
// dialogue and the analysis show, write and read anything.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>

#include "catalogue/statements.h"
#include "channels/channels.h"
#include "format/format.h"

namespace nk {

// One writer serves one run: the records it keeps to pass on again unedited (a console
// statement and its report-file twin) are its own, so two runs never share them.
class StatementWriter {
 public:
  explicit StatementWriter(Channels& channels);
  ~StatementWriter();
  StatementWriter(const StatementWriter&) = delete;
  StatementWriter& operator=(const StatementWriter&) = delete;

  // An output statement with its values in the order of the catalogue's items (the texts of
  // list-directed statements are the catalogue's own and are not passed).
  Status write(StatementId id, std::initializer_list<Item> values = {}) {
    return write(id, std::span<const Item>(values.begin(), values.size()));
  }
  Status write(StatementId id, std::span<const Item> values);
  // An input statement with its targets in the order of the catalogue's items.
  Status read(StatementId id, std::initializer_list<Target> targets);
  // A connection statement.
  Status connect(StatementId id);

  Status pause();
  // Ends the run normally; returns the exit status.
  int stop();
  // Ends the run with the error report of a failure; returns the exit status.
  int fail(const Failure& failure);

 private:
  struct KeptLayouts;
  Channels& channels_;
  std::unique_ptr<KeptLayouts> kept_;
};

}  // namespace nk
