/*
 * Defines the doctor's log category, with info as its lowest level by default.
 */
#include "doctor_logging.h"

namespace kelvra {

Q_LOGGING_CATEGORY(lcDoctor, "kelvra.doctor", QtInfoMsg)

} // namespace kelvra
