// Resources waiting to be registered with an object of the current map,
// the resource folders, and the coordinate systems forwarded to the catalogue.
#include "facade/Maps.h"

#include <utils/ValueConversion.h>

#include <cmath>

namespace q7kdatabase {

namespace {
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxResourceName = 127;
}  // namespace

DBRes Maps::ConvertResourceParametersToMapResource(const dbschema::ResourceParameters& params, MapResource* resource) {
    if (!resource || params.path.empty()) return dbres::InvalidArgument;
    const std::u16string& path = params.path;
    const size_t end = path.find(u'\0');
    const size_t length = end == std::u16string::npos ? path.size() : end;
    if (length >= kMaxPath) return dbres::InvalidArgument;
    const size_t slash = path.find_last_of(u"\\/", length == 0 ? 0 : length - 1);
    const size_t from = slash == std::u16string::npos ? 0 : slash + 1;
    const std::u16string name = path.substr(from, std::min(length - from, kMaxResourceName));
    resource->SetPath(path.substr(0, length));
    if (!name.empty())
        resource->MapObjectBase::SetName(name);
    else
        resource->GenerateName();
    resource->SetObjectType(params.objectType);
    resource->SetStore(params.storePlace);
    resource->SetDataSource(static_cast<int>(params.dataSource));
    if (params.time > 0.0) resource->SetTime(params.time);
    return dbres::Ok;
}

DBRes Maps::RegisterResource_CurMap(const dbschema::ResourceParameters& params, const boost::uuids::uuid& owner) {
    MapResource resource;
    DBRes r = ConvertResourceParametersToMapResource(params, &resource);
    if (r != dbres::Ok) return r;
    resource.SetShapeID(owner);
    if (!curMap_.Connected()) return dbres::NotOpen;
    return curMap_.AddResource(resource, true);
}

void Maps::RegisterPendingResources_CurMap(boost::uuids::uuid owner, bool clearList) {
    for (const auto& p : pending_) RegisterResource_CurMap(p, owner);
    if (clearList) pending_.clear();
}

void Maps::GetRegisterResourcePaths(std::vector<std::string>* paths) const {
    if (!paths) return;
    paths->resize(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) Util::ConvertValueType(pending_[i].path, (*paths)[i]);
}

DBRes Maps::GetResourceDir(dbschema::EMapObjectType type, std::u16string& path, bool fromCurMap) const {
    if (fromCurMap && curMap_.Connected() && curMap_.GetResourceDir(type, path) == dbres::Ok) return dbres::Ok;
    return catalogue_.GetResourceDir(type, path);
}

DBRes Maps::GetResourceLinksByPath(const std::u16string& path, int& count, std::u16string& firstOwner) {
    return curMap_.GetResourceLinksByPath(path, count, firstOwner);
}

}  // namespace q7kdatabase
