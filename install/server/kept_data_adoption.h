#pragma once

#include <string>

namespace tavo {

// Databases kept in the server folder by an earlier installation of this setup, before a new
// installation checks the folder's owners. Their data folder belongs to the service account,
// or to a uid that no longer has an account (a removal that deleted it): then, when the
// setup's own earlier installation made the folder (the record of the kept data, the server's
// uninstall entry or its uninstall list says so), the account is made again and the server's
// private folders are given to it, without following links. Any other owner stays as it is,
// for the folder checks to refuse.
struct KeptDataAdoption {
    // The service's record is to say that the setup made the account: the kept record said
    // so, or the account was made here.
    bool markAccountCreated = false;
    // The record of the kept data names this folder: it goes once the server is installed.
    bool recordOfThisFolder = false;
};

KeptDataAdoption AdoptKeptServerData(const std::string& serverDir);

// Whether AdoptKeptServerData would take the data folder over, and from which uid; reads
// only (for "/check").
struct KeptDataPlan {
    bool adopt = false;
    unsigned formerOwner = 0;
};
KeptDataPlan PlanKeptDataAdoption(const std::string& serverDir);

// Once the server is installed and root secured: the mark goes to the service's record and
// the record of the kept data is no longer needed.
void FinishKeptDataAdoption(const KeptDataAdoption& adoption, const std::string& serviceName);

}  // namespace tavo
