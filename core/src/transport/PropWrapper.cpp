// The two wrapper instantiations the core offers, compiled once here so that
// every user of PropWrapper.h skips instantiating them again.
#include "transport/PropWrapper.h"

namespace kocore {

template class PropWrapper<JsonDelegate>;
template class PropWrapper<XmlDelegate>;

}  // namespace kocore
