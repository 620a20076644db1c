#include "inferencehub/AnalyzerLoader.h"

#include <dlfcn.h>

#include <stdexcept>

#include <boost/dll/runtime_symbol_info.hpp>
#include <boost/dll/shared_library.hpp>
#include <boost/filesystem/operations.hpp>

namespace InferenceHub {

std::string backEndLibraryName(qrncvModeType mode) {
    if (mode == QRNCV_MODE_GPU)
        return "libGpuRtAnalyzer";
    if (mode >= QRNCV_MODE_CPU && mode <= QRNCV_MODE_INTEL_BALANCED)
        return "libVinoAnalyzer";
    if (mode == QRNCV_MODE_HUAWEI_NPU)
        return "libNpuAnalyzer";
    throw std::invalid_argument("Unexpected analyzer backed specified: " + std::to_string(static_cast<int>(mode)));
}

namespace {

CreateAnalyzerFunction* loadEntryPoint(const std::string& name) {
    // Only this library's own folder counts, never the search path.
    const boost::dll::fs::path folder = boost::dll::this_line_location().parent_path();
    const boost::dll::fs::path path = folder / (name + ".so");
    if (!boost::filesystem::exists(path))
        throw std::runtime_error(name + " backend is not supported");
    boost::dll::shared_library library(path);
    auto* entry = &library.get<CreateAnalyzerFunction>("CreateAnalyzer");
    // Analyzers, their completions and the back end's engine run its code after
    // this handle is gone: pin the library until the process ends.
    if (void* pinned = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        ::dlclose(pinned);
    return entry;
}

} // namespace

template <int T>
std::shared_ptr<IAnalyzer<T>> LoadAnalyzer(qrncvError* error, QRN8::ILogger* logger,
                                           std::shared_ptr<SSampleAnalyzerParameters> parameters, ResizeFunction resize,
                                           const std::shared_ptr<QrnCv::NetModelInfo>& model) {
    CreateAnalyzerFunction* create = loadEntryPoint(backEndLibraryName(parameters->mode));
    IAnalyzerBase* created = create(static_cast<qrncvAnalyzerType>(T), error, logger, parameters, resize, model);
    auto* analyzer = static_cast<IAnalyzer<T>*>(created);
    try {
        return std::shared_ptr<IAnalyzer<T>>(analyzer);
    } catch (...) {
        delete analyzer;
        throw;
    }
}

template std::shared_ptr<IAnalyzer<0>> LoadAnalyzer<0>(qrncvError*, QRN8::ILogger*,
                                                       std::shared_ptr<SSampleAnalyzerParameters>, ResizeFunction,
                                                       const std::shared_ptr<QrnCv::NetModelInfo>&);
template std::shared_ptr<IAnalyzer<1>> LoadAnalyzer<1>(qrncvError*, QRN8::ILogger*,
                                                       std::shared_ptr<SSampleAnalyzerParameters>, ResizeFunction,
                                                       const std::shared_ptr<QrnCv::NetModelInfo>&);
template std::shared_ptr<IAnalyzer<2>> LoadAnalyzer<2>(qrncvError*, QRN8::ILogger*,
                                                       std::shared_ptr<SSampleAnalyzerParameters>, ResizeFunction,
                                                       const std::shared_ptr<QrnCv::NetModelInfo>&);
template std::shared_ptr<IAnalyzer<3>> LoadAnalyzer<3>(qrncvError*, QRN8::ILogger*,
                                                       std::shared_ptr<SSampleAnalyzerParameters>, ResizeFunction,
                                                       const std::shared_ptr<QrnCv::NetModelInfo>&);
template std::shared_ptr<IAnalyzer<4>> LoadAnalyzer<4>(qrncvError*, QRN8::ILogger*,
                                                       std::shared_ptr<SSampleAnalyzerParameters>, ResizeFunction,
                                                       const std::shared_ptr<QrnCv::NetModelInfo>&);

} // namespace InferenceHub
