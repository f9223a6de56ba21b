#include "engine/MeshDevice.h"

#include "engine/Mesh.h"

CMeshDeviceData::~CMeshDeviceData() = default;

void ReleaseDeviceData(CMesh* mesh) {
    mesh->DeviceData().reset();
    mesh->SetOwnsDeviceData(false);
}

void ShareDeviceData(const CMesh* source, CMesh* copy) {
    copy->DeviceData() = const_cast<CMesh*>(source)->DeviceData();
    copy->SetOwnsDeviceData(false);
}
