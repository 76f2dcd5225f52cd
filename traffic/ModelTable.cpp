#include "traffic/ModelTable.h"

CModelTable g_modelTable;
