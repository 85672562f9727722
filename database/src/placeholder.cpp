// The data-access layer grows here.
