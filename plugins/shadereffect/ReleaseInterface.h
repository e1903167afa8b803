// Releases a reference-counted device object and forgets it.
#pragma once

template <class T>
void ReleaseInterface(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
