// Apart from the wrapper: only the program links the folder function.
#include "RepositoryWrapper.h"

namespace QRN8 {
namespace Grabber_3_0 {

RepositoryWrapper& RepositoryWrapper::instance() {
    static RepositoryWrapper wrapper(configuredDriverFolder());
    return wrapper;
}

} // namespace Grabber_3_0
} // namespace QRN8
