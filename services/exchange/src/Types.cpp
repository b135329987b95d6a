/*
 * Gives the transfer types of two namespaces their default constructor, copy operations and
 * destructor in this one translation unit, through a macro used once per type.
 */
#include "corvane/exchange/Types.h"

// A member defaulted outside its class counts as user-provided, so these types are not trivial,
// and the declared copy operations suppress the implicit moves.
#define MZ_TRANSFER_DEFINE(NS, T)                \
    NS::T::T() = default;                        \
    NS::T::T(const T&) = default;                \
    NS::T& NS::T::operator=(const T&) = default; \
    NS::T::~T() = default;

// The class must declare all four members, or this line does not compile.
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xReceiverInfoType)
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xProjectItemType)
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xProjectItemListType)
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xProjectFileType)
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xProjectFileListType)
MZ_TRANSFER_DEFINE(corvane::morvex_zava, xMorvexZavaType__xStatusType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xStatusType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xFileListParamType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xFileItemType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xFileListType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xFileLisResponseType)
MZ_TRANSFER_DEFINE(corvane::shared_storage, xSharedStorageType__xFileExchangeRequestType)
