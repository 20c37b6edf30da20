#pragma once

class FakeBackend;

// Default answers of the upload endpoints: "POST /upload/presign" hands out a
// PUT target under "/storage/" on the same server but outside the API (its
// query carries a signature, as real presigned URLs do), "PUT /storage/*"
// stores with 200, and the confirms agree. The public URL lies under "/media/".
void installUploadRoutes(FakeBackend &backend);
