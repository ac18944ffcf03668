#pragma once
// One vesk-service for a whole test program: main() calls
// runAllTestsAgainstTheService() after InitGoogleTest; tests reach it
// through service(). Main thread.

class ServiceProcess;

ServiceProcess& service();
// Starts the service, runs every test and stops it; 1 when it cannot start.
int runAllTestsAgainstTheService();
