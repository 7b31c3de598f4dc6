// Resource-only module; see automation_module.rc.
