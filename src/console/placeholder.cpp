// placeholder until the subsystem's code lands
