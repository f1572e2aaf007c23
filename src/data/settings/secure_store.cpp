/*
 * Holds the out-of-line destructor of the abstract keychain interface.
 */
#include "data/settings/secure_store.h"

namespace korvane {

SecureStore::~SecureStore() = default;

} // namespace korvane
