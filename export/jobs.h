// Tables converted at once (-j N), each into its own output, their
// messages shown in the tables' order.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "export/messages.h"
#include "export/table_records.h"

// Runs work(i, messages) for each i below count, up to jobs at once where
// the build has threads (else one at a time); each one's messages are
// kept and shown on standard error once those before it are. Gives each
// one's end.
std::vector<TableEnd> run_at_once(size_t count, unsigned jobs,
                                  const std::function<TableEnd(size_t, const Messages&)>& work);

// Whether this build converts tables at once.
bool converts_at_once();
