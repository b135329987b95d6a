// Transfer types of the exchange services' host interface: plain values that
// mirror the wire types field for field; vectors live on the process heap.
#pragma once

#include "corvane/HeapAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

#define MZ_TRANSFER_MEMBERS(T)    \
    T();                          \
    T(const T& other);            \
    T& operator=(const T& other); \
    ~T()

namespace corvane::morvex_zava {

class xMorvexZavaType__xReceiverInfoType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xReceiverInfoType);
    std::string Name, Id, Sn, Code, Organization, Division, Operator;
};

class xMorvexZavaType__xProjectItemType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xProjectItemType);
    std::string Name, GUID;
};

class xMorvexZavaType__xProjectItemListType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xProjectItemListType);
    std::vector<xMorvexZavaType__xProjectItemType, util::heap_allocator<xMorvexZavaType__xProjectItemType>> ProjectItems;
};

class xMorvexZavaType__xProjectFileType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xProjectFileType);
    std::string FilePath;
    std::uint64_t FileSize = 0;
};

class xMorvexZavaType__xProjectFileListType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xProjectFileListType);
    std::vector<xMorvexZavaType__xProjectFileType, util::heap_allocator<xMorvexZavaType__xProjectFileType>> ProjectFiles;
};

class xMorvexZavaType__xStatusType {
public:
    MZ_TRANSFER_MEMBERS(xMorvexZavaType__xStatusType);
    std::int32_t Code = 0;
    std::string Message;
};

}  // namespace corvane::morvex_zava

namespace corvane::shared_storage {

class xSharedStorageType__xStatusType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xStatusType);
    std::int32_t Code = 0;
    std::string Message;
};

class xSharedStorageType__xFileListParamType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xFileListParamType);
    std::string FilePath, FileMask;
};

class xSharedStorageType__xFileItemType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xFileItemType);
    std::string FileName, FilePath;
};

// No exported members of its own: its texts are freed by the base's destructor.
class xSharedStorageType__xFileItemExtType : public xSharedStorageType__xFileItemType {
public:
    bool IsFolder = false;
    std::uint64_t FileSize = 0;
};

using FileItemVector =
    std::vector<xSharedStorageType__xFileItemExtType, util::heap_allocator<xSharedStorageType__xFileItemExtType>>;

class xSharedStorageType__xFileListType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xFileListType);
    FileItemVector FileItems;
};

class xSharedStorageType__xFileLisResponseType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xFileLisResponseType);
    xSharedStorageType__xStatusType Status;
    xSharedStorageType__xFileListType FileList;
};

class xSharedStorageType__xFileExchangeRequestType {
public:
    MZ_TRANSFER_MEMBERS(xSharedStorageType__xFileExchangeRequestType);
    std::string SourcePath, DestinationPath;
};

}  // namespace corvane::shared_storage

#undef MZ_TRANSFER_MEMBERS
