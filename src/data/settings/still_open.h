#pragma once

#include <QPointer>

namespace korvane {

class AppDatabase;

// The database a write started on, once the radio has answered: the node database may have been
// replaced (and closed) while the radio took its time. Raises DatabaseError when it is gone, so
// that nothing is written to a database nobody watches any more.
AppDatabase& stillOpen(const QPointer<AppDatabase>& database);

} // namespace korvane
