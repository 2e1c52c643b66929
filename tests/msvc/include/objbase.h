/* camsdk.h includes <objbase.h> for CoTaskMemFree, which this test does not call. */
#pragma once
