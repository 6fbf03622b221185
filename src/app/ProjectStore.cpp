/*
 * Defines the store's constructor and destructor where TProject and TProjectLines are complete, as
 * its unique_ptr members need.
 */
#include "app/ProjectStore.h"

#include "app/ProjectFile.h"

namespace fw {

TProjectStore::TProjectStore() = default;
TProjectStore::~TProjectStore() = default;

} // namespace fw
