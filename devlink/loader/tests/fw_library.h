/*
 * Opens the library once and hands out its FW_ entry points as typed function pointers, so that
 * tests call through the exported names and the prototypes of devlink.h check their arguments.
 */
#pragma once
// libdevlink.so's FW_ exports bound by name, as the Firmware program binds them.
#include "devlink/devlink.h"
#include "testing/dl/shared_library.h"

namespace loader_test {

struct FwLibrary {
    decltype(&::FW_OpenCommport) Open;
    decltype(&::FW_CloseCommport) Close;
    decltype(&::FW_Upload) Upload;
    decltype(&::FW_Download) Download;
    decltype(&::FW_Start) Start;
    decltype(&::FW_ReadStructure) Read;

    static const FwLibrary& Get() {
        // C++ initialises this static once even when threads race to the first call; later calls
        // reuse the bound pointers.
        static const FwLibrary library = [] {
            void* h = testing_dl::OpenLibrary(LINTOR_DEVLINK_LIBRARY);
            FwLibrary l{};
            testing_dl::Bind(h, l.Open, "FW_OpenCommport");
            testing_dl::Bind(h, l.Close, "FW_CloseCommport");
            testing_dl::Bind(h, l.Upload, "FW_Upload");
            testing_dl::Bind(h, l.Download, "FW_Download");
            testing_dl::Bind(h, l.Start, "FW_Start");
            testing_dl::Bind(h, l.Read, "FW_ReadStructure");
            return l;
        }();
        return library;
    }
};

}  // namespace loader_test
