#include "l10n/l10n.h"
