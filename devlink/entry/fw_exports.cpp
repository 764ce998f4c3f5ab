// The firmware loader's exports: thin calls into the library's LoaderTable.
#include "devlink/devlink.h"
#include "devlink/loader/loader_table.h"

using devlink::loader::LoaderTable;

namespace {
// The build chooses the tester generation its loader serves.
#if defined(LINTOR_OLD_BUILD) && LINTOR_OLD_BUILD
constexpr const devlink::loader::LoaderProfile& kBuildLoader = devlink::loader::kOldLoader;
#else
// Every export below passes this profile through Table(), so one build serves one tester
// generation.
constexpr const devlink::loader::LoaderProfile& kBuildLoader = devlink::loader::kNewLoader;
#endif
// The table is fetched anew for each call, so no export depends on another having run first to set
// up a pointer.
LoaderTable& Table() { return LoaderTable::Library(kBuildLoader); }
}  // namespace

extern "C" {

int32_t FW_OpenCommport(const MessageSink* window, int32_t port, int32_t baud, int32_t /*unused*/) {
    // The cast keeps the bits of the signed argument: a baud of -1 arrives as 4294967295, not as
    // an error. The fourth argument is dropped.
    return Table().Open(window, port, static_cast<uint32_t>(baud));
}

int32_t FW_CloseCommport(int32_t port) { return Table().Close(port); }

int32_t FW_Upload(int32_t port, const char* folder) { return Table().Upload(port, folder); }

int32_t FW_Download(int32_t port, const char* path) { return Table().Download(port, path); }

int32_t FW_Start(int32_t port) { return Table().Start(port); }

int32_t FW_ReadStructure(const int32_t* port, int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB,
                         int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD,
                         int32_t* ErrorCodeD, char* StringA, char* StringB, char* StringC, char* StringD,
                         char* StringE, char* StringF, char* StringG, char* StringH, char* StringI, char* StringJ,
                         char* StringPath) {
    // Unlike the other exports, the port comes as a pointer and is passed on without being read
    // here. The output pointers must keep the order used by ReadStructure, Pass and ErrorCode
    // alternating, because a swap would still compile.
    return Table().Read(
        port, {
                  .available = Available,
                  .numbers = {PassA, ErrorCodeA, PassB, ErrorCodeB, PassC, ErrorCodeC, PassD, ErrorCodeD},
                  .texts = {StringA, StringB, StringC, StringD, StringE, StringF, StringG, StringH, StringI, StringJ},
                  .path = StringPath,
              });
}

}  // extern "C"
