// Class ids of the storage component's block 0x4000.
#pragma once

#include <cstdint>

constexpr uint32_t CLSID_STORAGE_BLOCK = 0x4000u;
constexpr uint32_t CLSID_STORAGE_OBJECT = 0x4001u;   // IStorageObject
constexpr uint32_t CLSID_STORAGE_SERVICE = 0x4002u;  // IStorageService
constexpr uint32_t CLSID_STORAGE = 0x4003u;          // IStorage
constexpr uint32_t CLSID_STORAGE_FILE = 0x4004u;     // IStorageFile
